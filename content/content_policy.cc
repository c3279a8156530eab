/*
 * Turns a content match into a verdict: what happens to the upload, what it is credited and the
 * texts that tell of it. JudgeContent takes the outcome from the configuration by kind of match,
 * names the matched file with BoardPlace, and builds the reason with Why. The credit is settled
 * next, and the log and caller lines are worded last, by outcome. An upload without a match leaves
 * early, filed with full credit and no texts.
 */
#include "content/content_policy.h"

#include "base/ascii.h"

namespace {

// kNone has no setting of its own and falls through to kFile. With no default case, a compiler can
// warn when a new MatchKind is not handled.
RuleOutcome OutcomeFor(const DuplicatesSection& duplicates, MatchKind kind) {
  switch (kind) {
    case MatchKind::kSameBytes:
      return duplicates.same_bytes;
    case MatchKind::kSameMembers:
      return duplicates.same_members;
    case MatchKind::kPartial:
      return duplicates.partial;
    case MatchKind::kNone:
      break;
  }
  return RuleOutcome::kFile;
}

// ", uploaded by NAME on MM/DD/YY", each part left out when the entry has none.
std::string UploadedBy(const ContentEntry& entry) {
  std::string text;
  // Without this check an entry with neither part would still get a bare ", uploaded". With a date
  // alone the text is ", uploaded on MM/DD/YY".
  if (entry.uploader.empty() && entry.upload_date.empty()) return text;
  text += ", uploaded";
  if (!entry.uploader.empty()) text += " by " + entry.uploader;
  if (!entry.upload_date.empty()) text += " on " + entry.upload_date;
  return text;
}

// Gives a clause without a full stop, as JudgeContent puts it after a colon in each log line.
std::string Why(const ContentMatch& match, const std::string& place) {
  switch (match.kind) {
    case MatchKind::kSameBytes:
      return "it has the content of " + place + UploadedBy(match.of);
    case MatchKind::kSameMembers:
      return "its members are all in " + place + UploadedBy(match.of);
    case MatchKind::kPartial:
      return std::to_string(NewPercent(match)) + "% of it is new, some of the rest is in " + place +
             UploadedBy(match.of);
    case MatchKind::kNone:
      break;
  }
  return {};
}

}  // namespace

std::string BoardPlace(const ContentEntry& entry) {
  std::string_view area = entry.area;
  while (!area.empty() && area.back() == '/') area.remove_suffix(1);
  // With the trailing slashes gone, "/bbs/files2/" gives "files2", then "FILES2\". The area "/"
  // gives an empty name, so only the DOS name is returned.
  const size_t slash = area.rfind('/');
  std::string place(slash == std::string_view::npos ? area : area.substr(slash + 1));
  for (char& c : place) c = UpperAsciiChar(c);
  if (!place.empty()) place += '\\';
  return place + entry.dos_name;
}

ContentVerdict JudgeContent(const Config& config, const ContentMatch& match,
                            std::string_view dos_name, int64_t kilobytes) {
  ContentVerdict verdict;
  verdict.kind = match.kind;
  // Full credit is the starting point; a partial match keeps it unless one of the branches below
  // lowers it.
  verdict.credited_kilobytes = kilobytes;
  if (match.kind == MatchKind::kNone) return verdict;
  verdict.outcome = OutcomeFor(config.duplicates, match.kind);
  verdict.place = BoardPlace(match.of);
  verdict.why = Why(match, verdict.place);
  const std::string name(dos_name);
  const bool partial = match.kind == MatchKind::kPartial;
  // A held partial match is credited as other held uploads are ([credit] held).
  if (!partial || (verdict.outcome == RuleOutcome::kHold && !config.credit.held)) {
    // A whole match earns nothing whatever its outcome, even when it is filed.
    verdict.credited_file = false;
    verdict.credited_kilobytes = 0;
  } else if (config.credit.partial == PartialCredit::kNew) {
    // With 1000 kilobytes, and 1000 of 4000 member bytes new, this credits 250.
    verdict.credited_kilobytes = NewKilobytes(kilobytes, match);
  }
  switch (verdict.outcome) {
    case RuleOutcome::kDelete:
      // As a duplicate by name is logged, with the match named.
      verdict.log_line = " - Tamberlo uploaded a duplicate " + name + ": " + verdict.why;
      verdict.caller_line = name + " is on the board already as " + verdict.place + ": not filed.";
      break;
    case RuleOutcome::kHold:
      verdict.log_line = " - Tamberlo held \"" + name + "\": " + verdict.why;
      verdict.caller_line = name + (partial ? " is partly" : " is") + " on the board already as " +
                            verdict.place + ": held for the sysop.";
      break;
    case RuleOutcome::kFile:
      verdict.log_line = " - Tamberlo filed \"" + name + "\": " + verdict.why;
      // The partial line gives the rounded-down percentage of new member bytes; the other can say
      // "not credited" because whole matches lost their credit above.
      verdict.caller_line =
          partial ? name + " is partly on the board already as " + verdict.place + ": " +
                        std::to_string(NewPercent(match)) + "% of it is new."
                  : name + " is on the board already as " + verdict.place + ": not credited.";
      break;
  }
  return verdict;
}
