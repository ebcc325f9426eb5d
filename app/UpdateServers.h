#pragma once
// Base URLs (ending in "/") of the two update servers, tried in this order. Fixed at build time;
// the environment variables TAVISTO_UPDATE_URL_PRIMARY and TAVISTO_UPDATE_URL_FALLBACK replace
// them for staging and tests.
#include <string>

std::string PrimaryUpdateURL();
std::string FallbackUpdateURL();
