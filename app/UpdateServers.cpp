/*
 * Gives the base URLs of the two update servers, each from its environment variable when set and
 * non-empty, otherwise from the build-time default; the #error lines stop a build that lacks the
 * defaults.
 */
#include "app/UpdateServers.h"

#include <cstdlib>

#ifndef TAVISTO_UPDATE_URL_PRIMARY_DEFAULT
#error "TAVISTO_UPDATE_URL_PRIMARY_DEFAULT must be defined by the build"
#endif
#ifndef TAVISTO_UPDATE_URL_FALLBACK_DEFAULT
#error "TAVISTO_UPDATE_URL_FALLBACK_DEFAULT must be defined by the build"
#endif

namespace {
std::string FromEnvironment(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    // An empty variable counts as unset, so it cannot blank the URL.
    return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}
}  // namespace

std::string PrimaryUpdateURL() { return FromEnvironment("TAVISTO_UPDATE_URL_PRIMARY", TAVISTO_UPDATE_URL_PRIMARY_DEFAULT); }

std::string FallbackUpdateURL() {
    return FromEnvironment("TAVISTO_UPDATE_URL_FALLBACK", TAVISTO_UPDATE_URL_FALLBACK_DEFAULT);
}
