/*
 * Turns the sysop's order of sources into a list, reads a directory's description lists into maps,
 * and looks files up in them. The order drives both later steps: it decides which lists are read
 * and in which sequence they are searched. The archive's own description is not read here; its
 * place in the order only splits the search into a part before it and a part after it.
 */
#include "upload/collection_descriptions.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "base/ascii.h"
#include "upload/collection_text.h"
#include "upload/descript_ion.h"
#include "upload/files_bbs.h"

namespace {

constexpr std::string_view kFilesBbs = "FILES.BBS";
constexpr std::string_view kDescriptIon = "DESCRIPT.ION";
// A list larger than this is no list of descriptions.
constexpr uint64_t kListLimit = 64 * 1024 * 1024;

// A file that cannot be opened, sized or read, or is over the limit, gives the same empty text as
// an empty file. A short read is cut to the bytes that arrived.
std::string ReadWhole(FileSystem& fs, const std::string& path) {
  int handle = -1;
  if (fs.Open(path, FsOpen::kRead, &handle) != 0) return {};
  std::string text;
  uint64_t size = 0;
  if (fs.Size(handle, &size) == 0 && size <= kListLimit) {
    text.resize(size);
    size_t done = 0;
    if (fs.ReadAt(handle, 0, text.data(), text.size(), &done) != 0) done = 0;
    text.resize(done);
  }
  static_cast<void>(fs.Close(handle));  // read only: nothing to lose
  return text;
}

// Must not be called for the archive source, which would get the DESCRIPT.ION map.
// ListedDescription keeps to this because its range stops before the archive or starts after it,
// and an order holds no source twice.
const std::map<std::string, std::string>& ListOf(const DirectoryLists& lists,
                                                 DescriptionSource source) {
  return source == DescriptionSource::kFilesBbs ? lists.files_bbs : lists.descript_ion;
}

}  // namespace

// Spaces are not trimmed, so a name after ", " is unknown. Empty text gives an empty order, not a
// failure.
std::optional<std::vector<DescriptionSource>> ReadDescriptionOrder(std::string_view text) {
  std::vector<DescriptionSource> order;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string name = UpperAscii(text.substr(0, comma));
    text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
    DescriptionSource source;
    if (name == kFilesBbs) {
      source = DescriptionSource::kFilesBbs;
    } else if (name == kDescriptIon) {
      source = DescriptionSource::kDescriptIon;
    } else if (name == "FILE_ID.DIZ") {
      source = DescriptionSource::kArchive;
    } else {
      return std::nullopt;
    }
    if (std::find(order.begin(), order.end(), source) != order.end()) return std::nullopt;
    order.push_back(source);
  }
  return order;
}

DirectoryLists ReadDirectoryLists(FileSystem& fs, const std::string& dir,
                                  const std::vector<DescriptionSource>& order) {
  DirectoryLists lists;
  auto wanted = [&](DescriptionSource source) {
    return std::find(order.begin(), order.end(), source) != order.end();
  };
  // The lists' names only: a collection's directory may be far too large to hold.
  std::optional<std::string> files_bbs, descript_ion;
  const int listed = fs.ListEach(dir, [&](std::string_view name, FsType type) {
    if (type != FsType::kFile) return;
    const std::string upper = UpperAscii(name);
    // The first of several spellings stands.
    if (upper == kFilesBbs && !files_bbs) files_bbs = name;
    if (upper == kDescriptIon && !descript_ion) descript_ion = name;
  });
  if (listed != 0) return lists;
  if (files_bbs && wanted(DescriptionSource::kFilesBbs)) {
    // The name is opened as the directory spells it, since the host's file names may be
    // case-sensitive.
    lists.files_bbs = ReadFilesBbs(ReadWhole(fs, dir + *files_bbs));
  }
  if (descript_ion && wanted(DescriptionSource::kDescriptIon)) {
    lists.descript_ion = ReadDescriptIon(ReadWhole(fs, dir + *descript_ion));
  }
  return lists;
}

bool IsDirectoryList(std::string_view host_name) {
  const std::string upper = UpperAscii(host_name);
  return upper == kFilesBbs || upper == kDescriptIon;
}

Str<78> ListedDescription(const DirectoryLists& lists, const std::vector<DescriptionSource>& order,
                          std::string_view host_name, std::string_view dos_name,
                          bool after_archive) {
  // For "descript.ion,file_id.diz,files.bbs" the first call searches DESCRIPT.ION and the second
  // FILES.BBS. When the order leaves the archive out, the first call searches every source and the
  // second none.
  auto archive = std::find(order.begin(), order.end(), DescriptionSource::kArchive);
  auto from = after_archive ? (archive == order.end() ? order.end() : archive + 1) : order.begin();
  auto to = after_archive ? order.end() : archive;
  for (auto source = from; source != to; ++source) {
    const auto& list = ListOf(lists, *source);
    // Both names are tried in one list before the next list is looked at, so the order of sources
    // outweighs which name matched.
    for (const std::string& name : {UpperAscii(host_name), UpperAscii(dos_name)}) {
      auto found = list.find(name);
      if (found == list.end()) continue;
      Str<78> text = CollectionText(found->second);
      // An entry whose text comes out empty does not end the search; the other name and later
      // lists still get their turn.
      if (!text.empty()) return text;
    }
  }
  return {};
}
