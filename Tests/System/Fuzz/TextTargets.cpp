// The parsers of UTF-8, GUIDs and GUID lists, each against a simpler statement of what it accepts.
#include <algorithm>
#include <cstdint>
#include <optional>

#include "System/Fuzz/FuzzTarget.h"
#include "Values/GuidListMap.h"
#include "Values/TextConversion.h"
#include "hws/Utility.h"
#include "zo/bsl/Exception.h"
#include "zo/bsl/Guid.h"
#include "zo/bsl/Utf8.h"

namespace {

using namespace std::string_literals;
using zo::bsl::WString;

const std::string kGuidText = "{01234567-89AB-CDEF-0123-456789abcdef}";

// Each byte is a unit, but an escape makes one unit of the next two bytes.
std::u16string UnitsOf(std::string_view input) {
    constexpr uint8_t kEscape = 0xFF;
    std::u16string units;
    for (size_t i = 0; i < input.size(); ++i) {
        units.push_back(static_cast<uint8_t>(input[i]));
        if (units.back() != kEscape || input.size() - i < 3) continue;
        units.back() =
            static_cast<char16_t>(static_cast<uint8_t>(input[i + 1]) << 8 | static_cast<uint8_t>(input[i + 2]));
        i += 2;
    }
    return units;
}

template <typename Refusal, typename Parse>
auto Unless(Parse parse) -> std::optional<decltype(parse())> {
    try {
        return parse();
    } catch (const Refusal&) {
        return std::nullopt;
    }
}

class Utf8Target final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        return {{"limits", "\0\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"s},
                {"surrogates", "\xED\xA0\xBD\xED\xB8\x80"},
                {"four-bytes", "\xF0\x9F\x98\x80"},
                {"wide-units", "a\xFF\x07\xFF\xFF\x08\x01"}};
    }

    void Run(std::string_view input) override {
        const auto units = Decode(input);
        Expect(units.has_value() == IsWellFormed(input), "exactly the well-formed texts are decoded");
        Expect(!units || Encode(*units) == input, "a decoded text is encoded as it was");
        Expect(Decode(Encode(UnitsOf(input))) == UnitsOf(input), "all units survive being encoded");
    }

private:
    static bool IsWellFormed(std::string_view text) {
        const auto take = [&](uint8_t lowest, uint8_t highest) {
            if (text.empty() || uint8_t(text.front()) < lowest || uint8_t(text.front()) > highest) return false;
            text.remove_prefix(1);
            return true;
        };
        while (!text.empty()) {
            if (take(0x00, 0x7F)) continue;
            const bool isBegun = take(0xE0, 0xE0)   ? take(0xA0, 0xBF)
                                 : take(0xE1, 0xEF) ? take(0x80, 0xBF)
                                                    : take(0xC2, 0xDF);
            if (!isBegun || !take(0x80, 0xBF)) return false;
        }
        return true;
    }

    static std::optional<std::u16string> Decode(std::string_view text) {
        return Unless<zo::bsl::exception::InvalidSequence>([&] {
            const auto units = zo::bsl::Utf8ToWide(text.data(), text.size());
            return std::u16string(units.get(), zo::bsl::Utf8ToWideLength(text.data(), text.size()));
        });
    }

    static std::string Encode(const std::u16string& units) {
        const char16_t* const end = units.data() + units.size();
        return {zo::bsl::WideToUtf8(units.data(), end).get(), zo::bsl::WideToUtf8Length(units.data(), end)};
    }
};

std::u16string TextOf(const _GUID& id) {
    return Owned<char16_t>(hwsGuidToString(&id)).get();
}

bool IsGuidText(std::u16string_view text) {
    constexpr std::u16string_view kForm = u"{########-####-####-####-############}";
    constexpr std::u16string_view kDigits = u"0123456789abcdefABCDEF";
    return std::equal(kForm.begin(), kForm.end(), text.begin(), text.end(), [&](char16_t form, char16_t unit) {
        return form == u'#' ? kDigits.find(unit) != kDigits.npos : unit == form;
    });
}

class GuidTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        return {{"braces", kGuidText},
                {"bare", kGuidText.substr(1, kGuidText.size() - 2)},
                {"wide-digit", "{\xFF\x01"s + kGuidText.substr(1)}};
    }

    void Run(std::string_view input) override {
        std::u16string text = UnitsOf(input).c_str();
        const auto parsed =
            Unless<zo::bsl::exception::BadGuidString>([&] { return zo::bsl::Guid(text.c_str()).value(); });
        Expect(parsed.has_value() == IsGuidText(text), "the base library accepts exactly the GUIDs");

        _GUID id = hwsUnknownReference;
        Expect(
            hwsGuidFromString(text.c_str(), &id) == (parsed ? S_OK : E_INVALIDARG) && id == parsed.value_or(GUID_NULL),
            "the utility module agrees with the base library");

        _GUID lenient = hwsUnknownReference;
        const bool isBare = IsGuidText(u'{' + text + u'}');
        Expect(GuidFromText(&lenient, text.c_str()) == (parsed || isBare ? S_OK : S_FALSE) && (isBare || lenient == id),
               "only the braces may be left out");

        UpperCaseWide(text.data());
        Expect(!parsed || TextOf(id) == text, "a GUID is written as it was read");
    }
};

class GuidListTarget final : public FuzzTarget {
public:
    FuzzInputs Seeds() override {
        const std::string other = "FEDCBA98-7654-3210-FEDC-BA9876543210";
        return {{"two-lists", kGuidText + ":2:" + other + ':' + kGuidText + ':' + other + ":0:"},
                {"key-twice", other + ":1:" + other + ':' + other + ":-1:x:1:y"},
                {"cut-short", kGuidText + ":2147483647:" + other}};
    }

    void Run(std::string_view input) override {
        const std::u16string text = UnitsOf(input);
        const std::u16string printed = Print(ChwsGuidListMap(WString(text)));
        Expect(std::count(printed.begin(), printed.end(), u':') <= std::count(text.begin(), text.end(), u':') + 1,
               "a map holds no more than its text has fields");
        Expect(Print(ChwsGuidListMap(WString(printed))) == printed, "a printed map is read back the same");
    }

private:
    static std::u16string Print(const ChwsGuidListMap& map) {
        std::u16string text;
        for (const _GUID& key : map.GetKeys()) {
            ChwsGuidListMap::GuidList list;
            map.Lookup(key, list);
            text += TextOf(key) + u':' + Owned<char16_t>(hwsU32ToString(list.size())).get() + u':';
            for (const _GUID& id : list) text += TextOf(id) + u':';
        }
        return text;
    }
};

}  // namespace

std::unique_ptr<FuzzTarget> MakeUtf8Target() {
    return std::make_unique<Utf8Target>();
}

std::unique_ptr<FuzzTarget> MakeGuidTarget() {
    return std::make_unique<GuidTarget>();
}

std::unique_ptr<FuzzTarget> MakeGuidListTarget() {
    return std::make_unique<GuidListTarget>();
}
