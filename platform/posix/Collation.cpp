#include "platform/Collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/tblcoll.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// The word sort's special characters: they weigh only when the texts are equal without them.
bool IsWordSortSpecial(UChar c) { return c == u'-' || c == u'\''; }

// The locale's rules, plus the order of "_" after "." that the system's collation has (the root
// collation puts "_" first among the punctuation). Strength secondary: case does not count,
// accents do. Null when ICU cannot build it.
std::unique_ptr<icu::Collator> MakeCollator() {
    icu::Locale locale = icu::Locale::getDefault();
    // The C and POSIX locales map to en_US_POSIX, whose collation is plain code-point order:
    // the user has then chosen no language, and the root collation stands for one.
    if (std::strcmp(locale.getName(), "en_US_POSIX") == 0 || std::strcmp(locale.getLanguage(), "") == 0)
        locale = icu::Locale::getRoot();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> base(icu::Collator::createInstance(locale, status));
    if (U_FAILURE(status) || !base) return nullptr;
    icu::UnicodeString rules;
    if (auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(base.get())) rules = ruleBased->getRules();
    rules += icu::UnicodeString(u"&'.'<'_'");
    status = U_ZERO_ERROR;
    auto collator = std::make_unique<icu::RuleBasedCollator>(rules, icu::Collator::SECONDARY, status);
    if (U_FAILURE(status)) return nullptr;
    return collator;
}

const icu::Collator* TheCollator() {
    static const std::unique_ptr<icu::Collator> collator = MakeCollator();
    return collator.get();
}

struct TSpecial {
    int Position;  // index in the whole text
    UChar Char;
};

// The text without its special characters, and where they stood.
icu::UnicodeString WithoutSpecials(const icu::UnicodeString& text, std::vector<TSpecial>& specials) {
    icu::UnicodeString rest;
    for (int i = 0; i < text.length(); ++i) {
        const UChar c = text.charAt(i);
        if (IsWordSortSpecial(c)) {
            specials.push_back({i, c});
        } else {
            rest.append(c);
        }
    }
    return rest;
}

// Between texts equal but for their special characters: none sorts first; then, pair by pair, a
// special character further right sorts first, an apostrophe before a hyphen; then fewer first.
int CompareSpecials(const std::vector<TSpecial>& a, const std::vector<TSpecial>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i].Position != b[i].Position) return a[i].Position > b[i].Position ? -1 : 1;
        if (a[i].Char != b[i].Char) return a[i].Char == u'\'' ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

int CompareTextLocale(std::string_view a, std::string_view b) {
    const icu::Collator* collator = TheCollator();
    if (collator == nullptr) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);  // no collation at hand: ordinal
    const icu::UnicodeString ua = icu::UnicodeString::fromUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())));
    const icu::UnicodeString ub = icu::UnicodeString::fromUTF8(icu::StringPiece(b.data(), static_cast<int32_t>(b.size())));
    std::vector<TSpecial> sa, sb;
    const icu::UnicodeString ra = WithoutSpecials(ua, sa), rb = WithoutSpecials(ub, sb);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = collator->compare(ra, rb, status);
    if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
    return CompareSpecials(sa, sb);
}
