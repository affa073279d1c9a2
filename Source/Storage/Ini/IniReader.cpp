#include "Ini/IniReader.h"

#include <string>

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";
constexpr size_t kLongestToken = 255;
constexpr size_t kLongestValue = 1022;
constexpr size_t kLongestJoinedValue = 1021;

// The key of a piece ends in the marker and four more characters.
constexpr std::string_view kPieceMarker = "Line";
constexpr size_t kPieceEndingLength = 8;

bool IsPiece(std::string_view key) {
    return key.size() > kPieceEndingLength &&
           key.substr(key.size() - kPieceEndingLength, kPieceMarker.size()) == kPieceMarker;
}

class IniReader {
public:
    IniReader(std::string_view text, IniSections& sections, std::string& lastHeader)
        : m_Rest(text), m_Sections(sections), m_LastHeader(lastHeader) {}

    HRESULT Read() {
        for (std::string_view token = TakeToken(); !token.empty(); token = TakeToken()) {
            if (token.size() > kLongestToken) return E_FAIL;
            if (token.front() == '[' && token.back() == ']') {
                BeginSection(token.substr(1, token.size() - 2));
            } else {
                HWS_RETURN_IF_FAILED(ReadKeyLine(token));
            }
        }
        CompleteRun();
        return S_OK;
    }

private:
    struct Run {
        std::string key;
        std::string value;
        bool quoted = false;
    };

    std::string_view TakeUpTo(size_t end) {
        const std::string_view taken = m_Rest.substr(0, end);
        m_Rest.remove_prefix(taken.size());
        return taken;
    }

    std::string_view TakeToken() {
        TakeUpTo(m_Rest.find_first_not_of(kWhiteSpace));
        return TakeUpTo(m_Rest.find_first_of(kWhiteSpace));
    }

    void BeginSection(std::string_view name) {
        CompleteRun();
        m_LastHeader = name;
        m_Section = &m_Sections.insert_or_assign(std::string(name), ChwsIniSection()).first->second;
    }

    HRESULT ReadKeyLine(std::string_view key) {
        if (!m_Section || TakeToken() != "=") return E_FAIL;

        TakeUpTo(m_Rest.find_first_not_of(' '));
        const std::string_view value = TakeUpTo(m_Rest.find('\n'));
        if (value.size() > kLongestValue) return E_FAIL;
        if (IsPiece(key)) return AddPiece(key, value);

        CompleteRun();
        m_Section->SetValue(key, value, ChwsIniEntry::IsQuoted(value));
        return S_OK;
    }

    HRESULT AddPiece(std::string_view key, std::string_view value) {
        m_Run.key = key.substr(0, key.size() - kPieceEndingLength);
        m_Run.value += ChwsIniEntry::WithoutQuotes(value);
        m_Run.quoted = m_Run.quoted || ChwsIniEntry::IsQuoted(value);
        return m_Run.value.size() > kLongestJoinedValue ? E_FAIL : S_OK;
    }

    void CompleteRun() {
        if (!m_Run.key.empty()) m_Section->SetValue(m_Run.key, m_Run.value, m_Run.quoted);
        m_Run = {};
    }

    std::string_view m_Rest;
    IniSections& m_Sections;
    std::string& m_LastHeader;
    ChwsIniSection* m_Section = nullptr;
    Run m_Run;  // Its key is empty while no run is open.
};

}  // namespace

HRESULT ReadIniText(std::string_view text, IniSections& sections, std::string& lastHeader) {
    return IniReader(text, sections, lastHeader).Read();
}
