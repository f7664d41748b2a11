// The page's half of the host's file identities. The page writes no host files (its copies go
// into zips, named by the written-names rules alone), so no name leads to a file it wrote, and
// the written-names code asks these only when it is handed a host directory, which the page
// never does.

#include "host/host_file.h"

HostFileIdentity hostFileIdentity(const HostDirectory&, const char*) {
  return HostFileIdentity();
}

bool hostNameListed(const HostDirectory&, const char*) {
  return false;
}
