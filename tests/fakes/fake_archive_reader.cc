/*
 * Answers from the test's map and cuts each answer down to what the question asked for, so that
 * code which forgets to ask gets nothing back.
 */
#include "tests/fakes/fake_archive_reader.h"

ArchiveAnswer ArchiveAnswered(bool archive, bool described, std::string description,
                              ArchiveTest test, ArchiveLimit limit) {
  ArchiveAnswer answer;
  answer.archive = archive;
  answer.described = described;
  answer.description = std::move(description);
  answer.test = test;
  answer.limit = limit;
  return answer;
}

ArchiveAnswer FakeArchiveReader::Read(const std::string& host_path,
                                      const ArchiveQuestion& question) {
  asked.push_back({host_path, question});
  auto it = answers.find(host_path);
  if (it == answers.end()) return {};
  // A copy is trimmed, so the stored answer stays whole for a later question about the same file.
  ArchiveAnswer answer = it->second;
  if (answer.archive && question.on_archive) question.on_archive();
  if (!question.description) {
    answer.described = false;
    answer.description.clear();
  }
  if (!question.test) answer.test = ArchiveTest::kNotTested;
  return answer;
}
