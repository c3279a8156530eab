/*
 * Builds the report as one string, from the loaded configuration, the environment and a scanner
 * choice already made, and writes nothing itself. ConfigReport first says where the configuration
 * came from, then lists the keys in table order, then describes in sentences what a run would do.
 * Rules and Duplicates append their sentences to the same string, so the order of the calls is the
 * order of the report. Outcome supplies the word that ends or joins those sentences.
 */
#include "upload/check_config.h"

#include "config/config_keys.h"
#include "config/config_values.h"
#include "content/index_config.h"
#include "upload/archive_checks.h"

namespace {

// Appends the parts to text (a plain chain of + trips a false warning of this compiler).
template <typename... Parts>
void Add(std::string& text, const Parts&... parts) {
  ((text += parts), ...);
}

std::string_view Outcome(RuleOutcome outcome) {
  switch (outcome) {
    case RuleOutcome::kFile:
      return "filed";
    case RuleOutcome::kHold:
      return "held";
    case RuleOutcome::kDelete:
      return "deleted";
  }
  // Reached only by a value outside the three enumerators, which reads as held. With no default
  // label, a compiler that warns about switches can point out a new enumerator.
  return "held";
}

// A variable set to nothing is shown as unset, because only an empty value is tested for.
std::string Switch(const Environment& environment, std::string_view name) {
  const std::string value = environment.Get(name);
  std::string text(name);
  Add(text, value.empty() ? std::string(" unset") : "=" + value);
  return text;
}

void Rules(const RulesSection& rules, std::string& text) {
  Add(text, "  An empty upload is ", Outcome(rules.empty), ".\n");
  // A limit of 0 counts as none: with both 0 the sentence is left out, and a minimum of 100 with a
  // maximum of 0 gives "below 100 bytes or above any size".
  if (rules.min_size != 0 || rules.max_size != 0)
    Add(text, "  An upload below ", ShowValue(rules.min_size), " bytes or above ",
        rules.max_size == 0 ? std::string("any size") : ShowValue(rules.max_size), " is ",
        Outcome(rules.size), ".\n");
  if (!rules.names.empty())
    Add(text, "  An upload named ", ShowValue(rules.names), " is ", Outcome(rules.name), ".\n");
  if (!rules.archive_extensions.empty())
    Add(text, "  An upload ending in ", ShowValue(rules.archive_extensions),
        " that is no archive is ", Outcome(rules.not_archive), ".\n");
  if (rules.max_age_days != 0)
    Add(text, "  An archive whose newest member is older than ", ShowValue(rules.max_age_days),
        " days is ", Outcome(rules.age), ".\n");
}

void Duplicates(const Config& config, std::string& text) {
  const DuplicatesSection& duplicates = config.duplicates;
  // With content matching off, the outcomes and the allowed names below have no effect to
  // describe, so the report stops at this sentence.
  if (!duplicates.by_content) {
    Add(text, "  Take an upload for a duplicate by its name alone.\n");
    return;
  }
  Add(text, "  An upload with the bytes of a file on the board is ", Outcome(duplicates.same_bytes),
      ", one whose members are all in one file ", Outcome(duplicates.same_members),
      ", one with some members on the board ", Outcome(duplicates.partial),
      config.credit.partial == PartialCredit::kNew ? " and credited its new share"
                                                   : " and credited whole",
      ".\n");
  if (!duplicates.allowed.empty())
    Add(text, "  An upload or a file on the board named ", ShowValue(duplicates.allowed),
        " matches none.\n");
}

}  // namespace

std::string ConfigReport(const LoadedConfig& loaded, const Environment& environment,
                         const ScannerChoice& scanner) {
  const Config& config = loaded.config;
  std::string text;
  if (loaded.path.empty()) {
    Add(text, "No configuration file (", kConfigVariable, " unset, no ./", kLocalConfig, ", no ",
        kSystemConfig, "): the defaults.\n");
  } else {
    Add(text, "Configuration file: ", loaded.path, "\n");
  }
  std::string_view section;
  for (const ConfigKey& key : ConfigKeys()) {
    // A heading is written whenever the section changes, so the table must keep a section's keys
    // together; a section that came back later would get a second heading.
    if (key.section != section) {
      section = key.section;
      Add(text, "[", section, "]\n");
    }
    // The given keys are looked up by section and name joined with a dot, as "archives.depth". A
    // key set to the same value as its default is therefore not marked as default.
    std::string full(key.section);
    Add(full, ".", key.name);
    Add(text, key.name, " = ", key.show(config), config.given.count(full) ? "" : "    ; default",
        "\n");
  }
  // These are the switches after the environment has been taken into account, so they may differ
  // from the key values listed above.
  const ArchiveSwitches switches = ReadArchiveSwitches(environment, config.archives);
  Add(text, "A run would:\n  ", switches.describe ? "read" : "not read",
      " an archive's description (", Switch(environment, kDescriptionSwitch), "), ",
      switches.test ? "test" : "not test", " its members (", Switch(environment, kTestSwitch), ")");
  // The depth is shown when either switch is on, and left out when no archive would be opened for
  // them.
  if (switches.test || switches.describe)
    Add(text, ", archives inside it to depth ", std::to_string(switches.depth));
  Add(text, ".\n");
  if (scanner.scanner) {
    Add(text, "  Scan every upload with ", scanner.what, ": an infected one ",
        Outcome(config.scan.infected), ", one that cannot be scanned ",
        Outcome(config.scan.unscannable), ".\n");
  } else {
    Add(text, "  Scan nothing: ", scanner.none,
        ScanAsked(config) ? " (said once in SYSOP.LOG)" : "", ".\n");
  }
  Rules(config.rules, text);
  Duplicates(config, text);
  Add(text, config.credit.held ? "  Credit the caller for held uploads.\n"
                               : "  Credit the caller for no upload held by a rule or the scan.\n");
  // No door line is known here, so only areas from the configuration are counted; an empty list
  // means the index follows whichever area a run files into.
  const std::vector<IndexArea> areas = IndexAreas(config.index);
  if (areas.empty()) {
    Add(text, "  Keep the content index of the area filed into in ", kIndexFileName,
        " beside its database.\n");
  } else {
    Add(text, "  Keep the content index of ", std::to_string(areas.size()),
        areas.size() == 1 ? " area in " : " areas in ", IndexFilePath(config.index, areas), ".\n");
  }
  return text;
}
