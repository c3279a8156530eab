/*
 * Gives the numbered parameters their names and settles the port.
 */
#include "upload/door_parameters.h"

#include "upload/text_helpers.h"

DoorParameters NameParameters(const CommandLine& line, const DropFile* drop) {
  DoorParameters named;
  named.upload_dir = line[1];
  named.area_dir = line[2];
  named.users_dir = line[3];
  // COM1 becomes port 0. A com_port of 0 names no port, so parameter 5 decides.
  named.port = drop != nullptr && drop->com_port > 0
                   ? static_cast<uint8_t>(drop->com_port - 1)
                   : static_cast<uint8_t>(TextNumber(line[5]) - 1);
  named.database_name = line[6];
  named.logs_dir = line[8];
  named.dsz_log = line.dsz_log;
  return named;
}
