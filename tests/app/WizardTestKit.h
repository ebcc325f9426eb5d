#pragma once
// Helpers of the wizard's tests: what a grid cell shows and loopback addresses that refuse.
#include <map>
#include <string>
#include <vector>

#include "ui/Picture.h"

// What the icon column or the VID column of a grid row shows.
enum class TCellMark { None, Check, Alert, RedBadge, NavyBadge };
TCellMark IconIn(const TSnapshot& shot, const TRect& cell);
TCellMark BadgeIn(const TSnapshot& shot, const TRect& cell);

// A base URL on 127.0.0.1 whose port nobody listens on: a request is refused at once.
std::string RefusingURL();
