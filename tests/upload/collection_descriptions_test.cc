// The order of the description sources, and the first found in it.
#include "upload/collection_descriptions.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace {

using Order = std::vector<DescriptionSource>;
constexpr auto kFiles = DescriptionSource::kFilesBbs;
constexpr auto kIon = DescriptionSource::kDescriptIon;
constexpr auto kDiz = DescriptionSource::kArchive;

// An order of nullopt means the text was refused. That differs from an empty Order, which is a
// valid answer naming no source.
struct OrderCase {
  std::string name;
  std::string text;
  std::optional<Order> order;
};

void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class DescriptionOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(DescriptionOrder, ReadsTheOrder) {
  EXPECT_EQ(ReadDescriptionOrder(GetParam().text), GetParam().order);
}

// Names are read in any case, which is also why "files.bbs,FILES.BBS" counts as one source named
// twice and is refused. One unknown name refuses the whole text, even after a good one.
INSTANTIATE_TEST_SUITE_P(Table, DescriptionOrder,
                         testing::Values(OrderCase{"Default", std::string(kDefaultDescriptionOrder),
                                                   Order{kFiles, kIon, kDiz}},
                                         OrderCase{"ArchiveFirstAnyCase", "FILE_ID.DIZ,Files.Bbs",
                                                   Order{kDiz, kFiles}},
                                         OrderCase{"NoneAtAll", "", Order{}},
                                         OrderCase{"Unknown", "files.bbs,readme", std::nullopt},
                                         OrderCase{"Twice", "files.bbs,FILES.BBS", std::nullopt}),
                         CaseName());

// after_archive picks the side of kArchive that is searched: false the sources before it in the
// order, true those after it.
struct LookupCase {
  std::string name;
  Order order;
  bool after_archive;
  std::string description;
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class FirstListed : public testing::TestWithParam<LookupCase> {};

TEST_P(FirstListed, FirstFoundWins) {
  DirectoryLists lists;
  // EMPTY.ZIP has an entry without text here and one with text in descript_ion, so the lookup has
  // to pass over the first to find the second.
  lists.files_bbs = {{"GAME.ZIP", "from files"}, {"EMPTY.ZIP", ""}};
  lists.descript_ion = {{"MAZE GAME.ZIP", "from ion"}, {"EMPTY.ZIP", "ion's"}};
  const LookupCase& c = GetParam();
  // The row's name chooses the file looked up: "Long" the long host name with its DOS alias,
  // "Empty" EMPTY.ZIP under both names, anything else GAME.ZIP. Renaming a row can therefore
  // change what it tests.
  const std::string host = c.name.starts_with("Long") ? "maze game.zip" : "game.zip";
  const std::string dos = c.name.starts_with("Long") ? "MAZEGA~1.ZIP" : "GAME.ZIP";
  const std::string name = c.name.starts_with("Empty") ? "EMPTY.ZIP" : host;
  EXPECT_EQ(ListedDescription(lists, c.order, name, c.name.starts_with("Empty") ? name : dos,
                              c.after_archive)
                .str(),
            c.description);
}

// With the order kDiz, kFiles nothing stands before the archive, so false gives an empty text and
// true gives "from files". An order without kDiz counts as wholly before it. The long name is
// found though its alias MAZEGA~1.ZIP is in neither list.
INSTANTIATE_TEST_SUITE_P(
    Table, FirstListed,
    testing::Values(LookupCase{"FilesBbsFirst", {kFiles, kIon, kDiz}, false, "from files"},
                    LookupCase{"LongNameInDescriptIon", {kFiles, kIon, kDiz}, false, "from ion"},
                    LookupCase{"EmptyOneSkipped", {kFiles, kIon}, false, "ion's"},
                    LookupCase{"ArchiveFirstNothingBefore", {kDiz, kFiles}, false, ""},
                    LookupCase{"AfterTheArchive", {kDiz, kFiles}, true, "from files"},
                    LookupCase{"NothingAfterTheArchive", {kFiles, kDiz}, true, ""},
                    LookupCase{"NoArchiveAllBefore", {kIon, kFiles}, false, "from files"}),
    CaseName());

}  // namespace
