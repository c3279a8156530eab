#include "content/content_identity.h"

// Until the hash and the member fingerprint are in, no file is identified.
bool IdentifyContent(FileSystem&, const std::string&, const std::vector<IgnoredMember>&,
                     ContentIdentity&, std::string& error) {
  error = "content identity not built yet";
  return false;
}
