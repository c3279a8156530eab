// The archive reader and the description text on arbitrary bytes, as an upload: the
// reader never crashes or hangs, keeps at most its 64 KiB of the description member, and
// calls nothing an archive that it does not recognise, walks no member deeper than asked; the
// description made of what it read fits the record, on one line of printable text with single
// spaces.
#include <cstdint>
#include <string>

#include "base/str.h"
#include "fuzz_check.h"
#include "platform/archive/archive_reader.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_file_system.h"
#include "upload/description_member.h"

namespace {

void CheckDescription(const std::string& member) {
  const Str<78> text = DescriptionFromMember(member);
  const std::string_view view = text.view();
  FUZZ_CHECK(view.size() <= 78);
  if (view.empty()) return;
  FUZZ_CHECK(view.front() != ' ' && view.back() != ' ');
  for (size_t i = 0; i < view.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(view[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7F && c != 0xFF);
    if (i > 0) FUZZ_CHECK(!(c == ' ' && view[i - 1] == ' '));
  }
}

void CheckAnswer(const ArchiveAnswer& answer, const ArchiveQuestion& question) {
  FUZZ_CHECK(answer.description.size() <= kDescriptionMemberMax);
  if (!answer.archive) FUZZ_CHECK(!answer.described && answer.test == ArchiveTest::kNotTested);
  if (!question.description) FUZZ_CHECK(!answer.described);
  if (!question.test) FUZZ_CHECK(answer.test == ArchiveTest::kNotTested);
  if (!answer.described) FUZZ_CHECK(answer.description.empty());
  CheckDescription(answer.description);
}

}  // namespace

// Input: the upload's bytes; also taken as a description member's text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckDescription(bytes);

  FakeFileSystem disk;
  disk.AddDir("/up");
  disk.AddFile("/up/FOO.ZIP", bytes);
  FakeClock clock;
  ArchiveLimits limits;
  limits.members = 1000;
  limits.unpacked_bytes = 64 << 20;
  RealArchiveReader reader(disk, clock, limits);
  ArchiveQuestion deep{true, true};  // the archives inside too, and every member walked
  deep.depth = 3;
  deep.members = true;
  for (const ArchiveQuestion& question : {ArchiveQuestion{true, true}, ArchiveQuestion{true, false},
                                          ArchiveQuestion{false, true}, deep}) {
    const ArchiveAnswer answer = reader.Read("/up/FOO.ZIP", question);
    CheckAnswer(answer, question);
    for (const ArchiveMember& member : answer.members)
      FUZZ_CHECK(member.depth >= 1 && member.depth <= question.depth + 1);
    if (!question.members) FUZZ_CHECK(answer.members.empty());
  }
  // Every file the reader opened is closed again.
  FUZZ_CHECK(disk.Count("Open") == disk.Count("Close"));
  return 0;
}
