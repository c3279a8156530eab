// DosAliases: the aliases given in the run, each kept with its file.
#include "platform/dos/dos_aliases.h"

#include <algorithm>

#include "platform/dos/dos_name.h"

namespace {

std::string FileKey(const std::string& dir, std::string_view host_name) {
  std::string key;
  key.reserve(dir.size() + 1 + host_name.size());
  key.append(dir).append(1, '\0').append(host_name);
  return key;
}

}  // namespace

bool DosAliases::AliasFree(const std::string& alias) const {
  if (alias_owner_.count(alias) != 0) return false;
  return !indexes_.KeyUsedAnywhere(alias);
}

std::string DosAliases::AliasFor(DirIndex& index, std::string_view host_name) {
  std::string key = FileKey(index.dir, host_name);
  if (auto it = alias_of_.find(key); it != alias_of_.end()) {
    // Kept unless the directory now holds an entry of that name.
    if (!DosIndexes::KeyUsed(index, it->second, HashUpper(it->second))) return it->second;
    alias_owner_.erase(it->second);
    alias_of_.erase(it);
  }
  return NewAlias(key, host_name);
}

std::string DosAliases::NewAlias(const std::string& key, std::string_view host_name) {
  // A name that is an alias already is numbered anew from its stem.
  std::string base(host_name);
  if (HasAliasForm(host_name)) {
    size_t dot = host_name.find('.');
    base = host_name.substr(0, host_name.rfind('~', dot));
    if (dot != std::string_view::npos) base += host_name.substr(dot);
  }
  std::string alias;
  for (int n = 1;; ++n) {
    alias = AliasCandidate(base, n);
    if (AliasFree(alias)) break;
  }
  alias_of_[key] = alias;
  alias_owner_[alias] = key;
  return alias;
}

std::string DosAliases::CurrentName(const std::string& dir, std::string_view name) {
  std::string current(name);
  int error;
  DirIndex* index = indexes_.Index(dir, &error, false);
  uint32_t i = index ? indexes_.Lookup(*index, name, HashUpper(name)) : kNoEntry;
  // A host name of an alias's form may be an alias given on the host: it is checked as
  // one, so that another node's file of that name never makes it a duplicate.
  if (i == kNoEntry || !HasDosName(*index, i, name) ||
      (!index->Aliased(i) && !HasAliasForm(name))) {
    return current;
  }
  std::string host(index->Host(i));
  indexes_.Refresh();
  // The refresh may have read the directory again.
  index = indexes_.Index(dir, &error, false);
  i = index ? FindExact(*index, host) : kNoEntry;
  if (i == kNoEntry) return current;  // gone: the move reports it
  std::string dos = DosName(*index, i);
  if (!indexes_.KeyUsedOutside(dos, *index)) return dos;
  std::string key = FileKey(dir, host);
  alias_owner_.erase(dos);
  alias_of_.erase(key);
  std::string alias = NewAlias(key, host);
  AliasEntry(*index, i, alias);
  return alias;
}

std::vector<std::string> DosAliases::AliasedFiles(const std::string& dir) {
  int error;
  DirIndex* index = indexes_.Index(dir, &error);
  std::vector<std::string> names;
  if (index == nullptr) return names;
  for (const auto& [alias, shown] : index->aliases) {
    for (uint32_t i : shown) {
      std::string_view host = index->Host(i);
      bool hidden = !host.empty() && host[0] == '.';
      if (index->Live(i) && !hidden && (*index)[i].type == FsType::kFile &&
          index->alias_of.at(i) == alias) {
        names.push_back(alias);
      }
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}
