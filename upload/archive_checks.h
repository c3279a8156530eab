// The filing run's look into an uploaded archive: an upload that the transfer log left
// without a description takes the one its archive carries, and an archive is tested
// before it is filed, a failed one to be held. The configuration's [archives] describe
// and test turn these on or off, and two environment switches win over it: DIZREAD the
// descriptions, ARCTEST the test; OFF (any case) turns one off, any other value on, and
// unset or empty leaves the configuration's.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/str.h"
#include "config/config.h"
#include "platform/archive/archive_reader.h"
#include "platform/process/environment.h"
#include "platform/process/stop_request.h"

inline constexpr std::string_view kDescriptionSwitch = "DIZREAD";
inline constexpr std::string_view kTestSwitch = "ARCTEST";

struct ArchiveSwitches {
  bool describe = true;
  bool test = true;
  bool readable = true;  // the record's line made readable (readable_description.h)
  bool newest = false;   // the newest member's date wanted (a rule on an archive's age)
  int depth = 3;         // levels of archives inside an upload read too (ArchivesSection)
  bool members = false;  // every member's size and CRC-32 wanted (the content index)
};
ArchiveSwitches ReadArchiveSwitches(const Environment& environment,
                                    const ArchivesSection& configured = {},
                                    const DescriptionsSection& descriptions = {});

struct ArchiveFindings {
  Str<78> description;  // from the archive's description member; empty: none
  // Filed, but held: damaged or truncated, or past a limit of the test (a bomb, or too
  // big to test), or not tested as the run was asked to end. held_why says which, as
  // SYSOP.LOG's line has it after "held "FOO.ZIP": ".
  bool held = false;
  std::string held_why;
  int io_error = 0;                // the host could not read the upload (a DOS error code)
  std::string unreadable;          // the archive reader's library could not be loaded: why
  bool archive = false;            // read as an archive (when it was read at all)
  int64_t newest_member_day = -1;  // days since 1 January 1985 (calendar.h); -1: unknown
  // With ArchiveSwitches::members: the file was read for them, and these are the ones
  // read whole (none for a file that is no archive).
  bool members_read = false;
  std::vector<ArchiveMember> members;
  // With ArchiveSwitches::members too: the bytes of a small file that is no archive, when
  // the look read all of them (read_whole), for its hash.
  bool read_whole = false;
  std::string whole;
};

// The upload at host_path, as the scan of the upload directory found it; described: the
// transfer log gave its description already. on_archive is called once its first bytes
// show an archive, before it is read further (ArchiveQuestion::on_archive); once stop
// reports a request, no archive is read further.
ArchiveFindings ExamineUpload(ArchiveReader& archives, const ArchiveSwitches& switches,
                              const std::string& host_path, bool described,
                              std::function<void()> on_archive = {},
                              const StopRequest* stop = nullptr);

// How SYSOP.LOG names an inner archive found damaged: its path of levels as the archive
// has it, each byte that is no printable ASCII (a control character, a line end) and the
// quote shown as "?", cut to 120 characters.
std::string LoggedMemberName(std::string_view member);

// Why a test that gave up at limit holds the file, as SYSOP.LOG says it after "held
// "FOO.ZIP": ": "it could not be tested: more than 100,000 members".
std::string GaveUpWhy(ArchiveLimit limit);
