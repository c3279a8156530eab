/*
 * Fills a file-list record from the given SampleFields, one field after another, with Spare fixed
 * at 0.
 */
#include "tests/support/sample_record.h"

FileListRecord SampleRecord(const SampleFields& fields) {
  FileListRecord r;
  r.FileName = fields.name;
  r.Description = fields.description;
  r.Tally = fields.tally;
  r.Reserved = fields.reserved;
  r.SizeBlocks = fields.blocks;
  r.Uploader = fields.uploader;
  r.UploadDate = fields.date;
  r.UploadDay = fields.day;
  r.FileFlags = fields.flags;
  r.Spare = 0;
  return r;
}
