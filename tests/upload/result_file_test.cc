/*
 * Checks the JSON text that ResultDocument makes from a RunReport and an exit code, and how
 * WriteResultFile stores it. The cases fill a report by hand and compare the whole document or
 * just the part they are about. The write case compares the stored file with ResultDocument's own
 * output, so the format itself is pinned only by the document cases.
 */
#include "upload/result_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/fakes/fake_file_replacer.h"

namespace {

// One upload for each of four outcomes, with the reason and the description both filled in, both
// empty, or only one of them set. The credit is set by hand and not worked out from the sizes.
RunReport SampleReport() {
  RunReport report;
  report.caller_name = "John Smith";
  report.caller_record = 2;
  report.node = 3;
  // The fields in order are the DOS name, the host name, the size, the outcome, the reason and the
  // description.
  report.uploads = {
      {"FOO.ZIP", "foo.zip", 2048, UploadOutcome::kFiled, "", "A \"quoted\" tool"},
      {"BAR.ZIP", "bar.zip", 10, UploadOutcome::kDuplicate, "", ""},
      {"BAD.ZIP", "bad.zip", 700, UploadOutcome::kHeld, "it failed its archive test", "?"},
      {"LINK.ZIP", "link.zip", 0, UploadOutcome::kLeft, "a symbolic link", ""},
  };
  report.credit_files = 2;
  report.credit_kilobytes = 3;
  report.credit_written = true;
  report.filing_done = true;
  return report;
}

// Comparing the whole text also fixes the order of the keys, the indents and the last line feed.
// An empty reason or description leaves its key out, as BAR.ZIP shows, and quotes inside a text
// are escaped.
TEST(ResultFileTest, TheDocumentNamesEveryUploadTheCallerAndTheCredit) {
  EXPECT_EQ(ResultDocument(SampleReport(), 0),
            "{\n"
            "  \"exit_code\": 0,\n"
            "  \"complete\": true,\n"
            "  \"caller\": {\"name\": \"John Smith\", \"record\": 2, \"node\": 3},\n"
            "  \"credit\": {\"files\": 2, \"kilobytes\": 3, \"written\": true},\n"
            "  \"uploads\": [\n"
            "    {\"dos_name\": \"FOO.ZIP\", \"host_name\": \"foo.zip\", \"size\": 2048, "
            "\"outcome\": \"filed\", \"description\": \"A \\\"quoted\\\" tool\"},\n"
            "    {\"dos_name\": \"BAR.ZIP\", \"host_name\": \"bar.zip\", \"size\": 10, "
            "\"outcome\": \"duplicate\"},\n"
            "    {\"dos_name\": \"BAD.ZIP\", \"host_name\": \"bad.zip\", \"size\": 700, "
            "\"outcome\": \"held\", \"why\": \"it failed its archive test\", "
            "\"description\": \"?\"},\n"
            "    {\"dos_name\": \"LINK.ZIP\", \"host_name\": \"link.zip\", \"size\": 0, "
            "\"outcome\": \"left\", \"why\": \"a symbolic link\"}\n"
            "  ]\n"
            "}\n");
}

// A report left at its defaults shows null for the caller's record and node rather than a number
// that could be mistaken for a real one. The credit gains a "why" when it was not written, and an
// empty list of uploads stays on one line.
TEST(ResultFileTest, AnEarlyEndSaysWhatIsNotKnownAndWhy) {
  RunReport report;
  report.credit_why = "the run ended before the credit";
  EXPECT_EQ(ResultDocument(report, 101),
            "{\n"
            "  \"exit_code\": 101,\n"
            "  \"complete\": false,\n"
            "  \"caller\": {\"name\": \"\", \"record\": null, \"node\": null},\n"
            "  \"credit\": {\"files\": 0, \"kilobytes\": 0, \"written\": false, "
            "\"why\": \"the run ended before the credit\"},\n"
            "  \"uploads\": []\n"
            "}\n");
}

// Board texts are code page 437; host names are the host's bytes, UTF-8 where they are.
TEST(ResultFileTest, TextsBecomeUtf8AndControlCharactersAreEscaped) {
  struct Case {
    std::string name;
    std::string dos_name, host_name;
    std::string expected;  // the two fields as the document shows them
  } cases[] = {
      {"Plain", "A.TXT", "a.txt", "\"A.TXT\", \"host_name\": \"a.txt\""},
      {"Cp437Letter", "CAF\x90.ZIP", "caf\xC3\xA9.zip",
       "\"CAF\xC3\x89.ZIP\", \"host_name\": \"caf\xC3\xA9.zip\""},
      {"StrayByte", "X.TXT", "x\xE9.txt", "\"X.TXT\", \"host_name\": \"x\xEF\xBF\xBD.txt\""},
      {"CutSequence", "X.TXT", "x\xE2\x82",
       "\"X.TXT\", \"host_name\": \"x\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"Overlong", "X.TXT", "\xC0\xAF", "\"X.TXT\", \"host_name\": \"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"Controls", "X.TXT", "a\tb\x01\\", "\"X.TXT\", \"host_name\": \"a\\tb\\u0001\\\\\""},
  };
  for (const Case& c : cases) {
    RunReport report;
    report.uploads = {{c.dos_name, c.host_name, 1, UploadOutcome::kDuplicate, "", ""}};
    const std::string document = ResultDocument(report, 0);
    // Searching up to the "size" key pins the end of the host name too, so extra characters after
    // it would fail.
    EXPECT_NE(document.find("{\"dos_name\": " + c.expected + ", \"size\""), std::string::npos)
        << c.name << "\n"
        << document;
  }
}

// The percentage of new content is written for the partial match only; the closing braces in the
// first search prove that the same_bytes match has none. The match comes last in its upload, after
// the reason or the description.
TEST(ResultFileTest, AContentMatchIsNamedWithItsFile) {
  RunReport report;
  report.uploads = {
      {"COPY.ZIP",
       "copy.zip",
       10,
       UploadOutcome::kDuplicate,
       "it has the content of FILES2\\OLD.ZIP",
       "",
       {"same_bytes", "FILES2\\OLD.ZIP", "Mary-ann O'brien", "04/01/92", 0}},
      {"MORE.ZIP",
       "more.zip",
       20,
       UploadOutcome::kFiled,
       "",
       "?",
       {"partial", "FILES2\\OLD.ZIP", "Mary-ann O'brien", "04/01/92", 20}},
  };
  const std::string document = ResultDocument(report, 0);
  EXPECT_NE(document.find("\"outcome\": \"duplicate\", \"why\": \"it has the content of "
                          "FILES2\\\\OLD.ZIP\", \"match\": {\"kind\": \"same_bytes\", \"of\": "
                          "\"FILES2\\\\OLD.ZIP\", \"uploader\": \"Mary-ann O'brien\", \"date\": "
                          "\"04/01/92\"}}"),
            std::string::npos)
      << document;
  EXPECT_NE(document.find("\"description\": \"?\", \"match\": {\"kind\": \"partial\", \"of\": "
                          "\"FILES2\\\\OLD.ZIP\", \"uploader\": \"Mary-ann O'brien\", \"date\": "
                          "\"04/01/92\", \"new_percent\": 20}}"),
            std::string::npos)
      << document;
}

TEST(ResultFileTest, IsWrittenWholeInOneReplaceOrNamesTheFailure) {
  FakeFileReplacer replacer;
  EXPECT_EQ(WriteResultFile(replacer, "/srv/bbs/result.json", SampleReport(), 0), "");
  EXPECT_EQ(replacer.files["/srv/bbs/result.json"], ResultDocument(SampleReport(), 0));
  // From here on the replacer fails; ENOSPC appears in the message as DOS error 101.
  replacer.error = ENOSPC;
  EXPECT_EQ(WriteResultFile(replacer, "/srv/bbs/result.json", SampleReport(), 1),
            "Tamberlo: could not write the result file /srv/bbs/result.json (DOS error 101)");
  // One replace for each write, the failed one included: there is no second try.
  EXPECT_EQ(replacer.calls.size(), 2u);
}

}  // namespace
