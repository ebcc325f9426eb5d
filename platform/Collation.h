#pragma once
// Comparison of texts by the user's locale collation without regard to case, as the system's
// own sorted lists compare them ("word sort"):
//   - letters compare without regard to case, accented letters after their base letter;
//   - the hyphen "-" and the apostrophe "'" count only between texts that are otherwise equal
//     ("17101" < "1710-1" < "1710-12"), so "1710-1.dbqz" sorts among the 17101... names;
//   - other punctuation sorts before digits and letters: space, ".", "_" in that order.
// Linux takes ICU's collator of the default locale (the root collation under the C locale); Windows
// takes CompareStringEx of the user's locale. Both give the same order for such names.
#include <string_view>

// < 0 when a sorts before b, 0 when they are equal for the collation, > 0 otherwise. UTF-8 texts.
int CompareTextLocale(std::string_view a, std::string_view b);
