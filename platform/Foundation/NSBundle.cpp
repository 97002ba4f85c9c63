/*
 * Finds a bundle's resources and localized strings on disk and parses old-style strings text. A
 * bundle is a folder whose .lproj subfolders name its localizations. The user's preferred
 * languages pick one of them, and resource and table lookups then search that language folder,
 * Base.lproj and the root, each in its own fixed order. The localization list, development
 * language, info dictionary and string tables are each computed on first use and cached under the
 * bundle's mutex. The main bundle is one shared instance under its own mutex, rebuilt after its
 * path is set or reset.
 */
#include "Foundation/NSBundle.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unicode/unistr.h>
#include <unistd.h>

#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_mainMutex;
// The path set by setMainBundlePath; when empty, the main bundle is the executable's folder.
std::optional<std::string> g_mainPath;
std::shared_ptr<NSBundle> g_main;

std::string executableFolder()
{
    std::error_code ec;
    // The executable's link under /proc; if it cannot be read, the current directory is used, and
    // an empty string if that fails too.
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return fs::current_path(ec).string();
    return exe.parent_path().string();
}

bool isDirectory(const std::string& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

std::optional<std::string> readFile(const std::string& path)
{
    // Binary mode keeps the bytes, byte-order marks included, exactly as stored.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Strings files are UTF-8; one written as UTF-16 (with its byte-order mark) is converted.
std::string textOfStringsFile(const std::string& bytes)
{
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    // A UTF-16 mark of FF FE means little-endian and FE FF big-endian. An odd trailing byte is
    // dropped by the i + 1 bound.
    if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
        bool little = bytes[0] == '\xFF';
        icu::UnicodeString text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            // Little-endian bytes 41 00 give lo 0x41 and hi 0, the unit 0x0041. Surrogate pairs
            // are appended unit by unit and combine in the UTF-8 conversion.
            auto lo = static_cast<uint8_t>(bytes[little ? i : i + 1]);
            auto hi = static_cast<uint8_t>(bytes[little ? i + 1 : i]);
            text.append(static_cast<char16_t>((hi << 8) | lo));
        }
        std::string out;
        text.toUTF8String(out);
        return out;
    }
    // Text with no mark is taken as UTF-8 as it stands.
    return bytes;
}

std::string normalizedLanguage(std::string id)
{
    // "en_US" becomes "en-us", so folder names and preferences compare regardless of separator and
    // case.
    std::replace(id.begin(), id.end(), '_', '-');
    return NSString::lowercaseString(id);
}

// Old-style strings text, read with a cursor. Errors skip to the next ';' and go on.
class StringsParser {
public:
    explicit StringsParser(const std::string& text) : m_s(text) {}

    // Each entry is KEY = VALUE; or KEY; and a repeated key keeps its last value. Anything
    // malformed is passed over by recover().
    std::map<std::string, std::string> parse()
    {
        std::map<std::string, std::string> table;
        for (;;) {
            skipSpaceAndComments();
            if (atEnd())
                break;
            auto key = readToken();
            skipSpaceAndComments();
            if (!key) {
                recover();
                continue;
            }
            if (peek() == ';') { // "KEY"; means the key is its own value
                ++m_i;
                table[*key] = *key;
                continue;
            }
            if (peek() != '=') {
                recover();
                continue;
            }
            ++m_i;
            skipSpaceAndComments();
            auto value = readToken();
            skipSpaceAndComments();
            if (!value || peek() != ';') {
                recover();
                continue;
            }
            ++m_i;
            table[*key] = *value;
        }
        return table;
    }

private:
    bool atEnd() const { return m_i >= m_s.size(); }
    // Gives '\0' at the end, so the checks for ';' and '=' fail there and lead to recover(), which
    // stops at once.
    char peek() const { return atEnd() ? '\0' : m_s[m_i]; }

    void skipSpaceAndComments()
    {
        while (!atEnd()) {
            char c = m_s[m_i];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++m_i;
            } else if (c == '/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == '/') {
                // A line comment ends after its newline; an unclosed block comment runs to the end
                // of the text.
                size_t end = m_s.find('\n', m_i);
                m_i = end == std::string::npos ? m_s.size() : end + 1;
            } else if (c == '/' && m_i + 1 < m_s.size() && m_s[m_i + 1] == '*') {
                size_t end = m_s.find("*/", m_i + 2);
                m_i = end == std::string::npos ? m_s.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // Skips past the next ';' outside quotes, so that one bad entry costs only itself.
    void recover()
    {
        bool quoted = false;
        while (!atEnd()) {
            char c = m_s[m_i++];
            // Inside quotes a backslash skips the next character, so an escaped quote does not end
            // the string.
            if (quoted && c == '\\') {
                if (!atEnd())
                    ++m_i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ';' && !quoted) {
                return;
            } else if (c == '\n' && quoted) {
                // An unterminated quote must not swallow the rest of the file.
                quoted = false;
            }
        }
    }

    // A quoted string with escapes, or an unquoted word of letters, digits and _ . - : /.
    std::optional<std::string> readToken()
    {
        if (peek() == '"')
            return readQuoted();
        std::string word;
        while (!atEnd()) {
            char c = m_s[m_i];
            // Bytes with the high bit set are allowed so UTF-8 letters stay inside an unquoted
            // word.
            bool allowed = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-' || c == ':' || c == '/' ||
                           (static_cast<unsigned char>(c) & 0x80);
            if (!allowed)
                break;
            word += c;
            ++m_i;
        }
        if (word.empty())
            return std::nullopt;
        return word;
    }

    std::optional<std::string> readQuoted()
    {
        // Kept so an unterminated string can rewind to its opening quote.
        size_t start = m_i;
        ++m_i;
        std::string out;
        while (!atEnd()) {
            char c = m_s[m_i++];
            if (c == '"')
                return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (atEnd())
                break;
            char e = m_s[m_i++];
            switch (e) {
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '\'': out += '\''; break;
            case 'U':
            case 'u': {
                uint32_t code = 0;
                int digits = 0;
                while (digits < 4 && !atEnd() && std::isxdigit(static_cast<unsigned char>(m_s[m_i]))) {
                    code = code * 16 + static_cast<uint32_t>(std::stoi(std::string(1, m_s[m_i]), nullptr, 16));
                    ++m_i;
                    ++digits;
                }
                // A high surrogate followed by \uDCxx is one character.
                if (code >= 0xD800 && code <= 0xDBFF && m_i + 1 < m_s.size() && m_s[m_i] == '\\' &&
                    (m_s[m_i + 1] == 'u' || m_s[m_i + 1] == 'U')) {
                    // If no low surrogate follows, the cursor goes back so the next escape is read
                    // on its own.
                    size_t save = m_i;
                    m_i += 2;
                    uint32_t low = 0;
                    int lowDigits = 0;
                    while (lowDigits < 4 && !atEnd() && std::isxdigit(static_cast<unsigned char>(m_s[m_i]))) {
                        low = low * 16 + static_cast<uint32_t>(std::stoi(std::string(1, m_s[m_i]), nullptr, 16));
                        ++m_i;
                        ++lowDigits;
                    }
                    if (low >= 0xDC00 && low <= 0xDFFF)
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    else
                        m_i = save;
                }
                // A lone surrogate cannot be encoded as UTF-8, so it becomes U+FFFD like an escape
                // with no digits.
                if (digits == 0 || (code >= 0xD800 && code <= 0xDFFF))
                    code = 0xFFFD;
                icu::UnicodeString ch;
                ch.append(static_cast<UChar32>(code));
                ch.toUTF8String(out);
                break;
            }
            default:
                out += e; // unknown escapes keep the character
            }
        }
        m_i = start; // unterminated: let recover() skip it
        return std::nullopt;
    }

    // A reference: the parser must not outlive the text, which parseStringsFile keeps alive for
    // the whole parse.
    const std::string& m_s;
    size_t m_i = 0;
};

} // namespace

std::shared_ptr<NSBundle> NSBundle::mainBundle()
{
    std::lock_guard lock(g_mainMutex);
    // Built on first use from the path set at that moment.
    if (!g_main)
        g_main = std::make_shared<NSBundle>(g_mainPath.value_or(executableFolder()));
    return g_main;
}

void NSBundle::setMainBundlePath(const std::string& path)
{
    std::lock_guard lock(g_mainMutex);
    g_mainPath = path;
    // Only the next mainBundle call sees the new path; bundles already handed out keep the old
    // one.
    g_main.reset();
}

void NSBundle::resetMainBundle()
{
    std::lock_guard lock(g_mainMutex);
    g_mainPath.reset();
    g_main.reset();
}

std::shared_ptr<NSBundle> NSBundle::bundleWithPath(const std::string& path)
{
    if (path.empty() || !isDirectory(path))
        return nullptr;
    return std::make_shared<NSBundle>(path);
}

NSBundle::NSBundle(std::string path) : m_path(std::move(path))
{
    // Trailing slashes are trimmed but a lone "/" is kept, so "/a/b//" becomes "/a/b".
    while (m_path.size() > 1 && m_path.back() == '/')
        m_path.pop_back();
}

std::string NSBundle::bundlePath() const { return m_path; }

// Returns a copy of the cached list.
std::vector<std::string> NSBundle::localizations() const { return listedLocalizations(); }

const std::vector<std::string>& NSBundle::listedLocalizations() const
{
    std::lock_guard lock(m_mutex);
    // Listed once per bundle; .lproj folders added later are not seen by this object.
    if (m_localizations)
        return *m_localizations;
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::directory_iterator it(m_path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // ".lproj" is six characters, so "de-CH.lproj" is listed as "de-CH"; "Base" is listed too.
        if (NSString::hasSuffix(name, ".lproj") && it->is_directory(ec))
            out.push_back(name.substr(0, name.size() - 6));
    }
    // Sorted so the result does not depend on directory order.
    std::sort(out.begin(), out.end());
    return *(m_localizations = std::move(out));
}

const std::string& NSBundle::developmentLanguage() const
{
    {
        std::lock_guard lock(m_mutex);
        if (m_developmentLanguage)
            return *m_developmentLanguage;
    }
    // objectForInfoDictionaryKey takes m_mutex itself, so this runs unlocked and the value is
    // checked again below; if another thread stored one first, that one is kept. "en" is used
    // unless the key holds a string.
    std::string development = "en";
    auto region = objectForInfoDictionaryKey("CFBundleDevelopmentRegion");
    if (region.is_string())
        development = normalizedLanguage(region.get<std::string>());
    std::lock_guard lock(m_mutex);
    if (!m_developmentLanguage)
        m_developmentLanguage = std::move(development);
    return *m_developmentLanguage;
}

std::optional<std::string> NSBundle::preferredLocalization() const
{
    const auto& available = listedLocalizations();
    auto find = [&](const std::string& wanted) -> std::optional<std::string> {
        // Base is never chosen as a language, and names are compared normalized, so a folder
        // "de_CH" matches the preference "de-CH".
        for (const auto& l : available)
            if (l != "Base" && normalizedLanguage(l) == wanted)
                return l;
        return std::nullopt;
    };
    // First the exact language ("de-CH"), then its base language ("de"), for each preference in order.
    for (const auto& language : NSLocale::preferredLanguages()) {
        std::string wanted = normalizedLanguage(language);
        if (auto hit = find(wanted))
            return hit;
        // "de-ch" falls back to "de"; a tag with no dash has no fallback.
        size_t dash = wanted.find('-');
        if (dash != std::string::npos)
            if (auto hit = find(wanted.substr(0, dash)))
                return hit;
    }
    // Then the bundle's development language.
    if (auto hit = find(developmentLanguage()))
        return hit;
    return std::nullopt;
}

std::optional<std::string> NSBundle::pathForResource_ofType(const std::string& name, const std::string& type) const
{
    if (name.empty() && type.empty())
        return std::nullopt;
    // ("icon", "png") and ("icon", ".png") both give "icon.png"; an empty name with type "png"
    // gives ".png".
    std::string file = type.empty() ? name : name + "." + (NSString::hasPrefix(type, ".") ? type.substr(1) : type);
    // A resource name is a name, not a way out of the bundle.
    if (file.front() == '/')
        return std::nullopt;
    for (const auto& part : NSString::componentsSeparatedByString(file, "/"))
        if (part == "..")
            return std::nullopt;
    // The root comes first, so a root file wins over the language folder, which wins over Base.
    std::vector<std::string> folders{m_path};
    if (auto language = preferredLocalization())
        folders.push_back(m_path + "/" + *language + ".lproj");
    folders.push_back(m_path + "/Base.lproj");
    for (const auto& folder : folders) {
        std::string candidate = folder + "/" + file;
        if (exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

std::map<std::string, std::string> NSBundle::parseStringsFile(const std::string& text)
{
    std::string utf8 = textOfStringsFile(text);
    return StringsParser(utf8).parse();
}

const std::map<std::string, std::string>& NSBundle::tableFor(const std::string& table) const
{
    // One table per name and chosen language: the language folder's entries, then Base's,
    // then the bundle root's, the first one found winning.
    auto language = preferredLocalization();
    // The newline separates table from language; the language part is empty when none matched.
    std::string cacheKey = table + "\n" + language.value_or("");
    std::lock_guard lock(m_mutex);
    auto cached = m_tables.find(cacheKey);
    if (cached != m_tables.end())
        return cached->second;
    std::map<std::string, std::string> merged;
    std::vector<std::string> files;
    if (language)
        files.push_back(m_path + "/" + *language + ".lproj/" + table + ".strings");
    files.push_back(m_path + "/Base.lproj/" + table + ".strings");
    files.push_back(m_path + "/" + table + ".strings");
    for (const auto& file : files) {
        auto bytes = readFile(file);
        if (!bytes)
            continue;
        for (auto& [key, value] : parseStringsFile(*bytes))
            merged.emplace(key, value);
    }
    return m_tables.emplace(cacheKey, std::move(merged)).first->second;
}

std::string NSBundle::localizedStringForKey_value_table(const std::string& key, const std::optional<std::string>& value,
                                                        const std::optional<std::string>& table) const
{
    std::string tableName = table && !table->empty() ? *table : "Localizable";
    // Table names holding '/' are never read, so the fallback below is returned directly.
    if (tableName.find('/') != std::string::npos)
        return value && !value->empty() ? *value : key;
    const auto& strings = tableFor(tableName);
    auto it = strings.find(key);
    if (it != strings.end())
        return it->second;
    // Falls back to the given value when it is non-empty, otherwise to the key itself.
    return value && !value->empty() ? *value : key;
}

nlohmann::json NSBundle::infoDictionary() const
{
    std::lock_guard lock(m_mutex);
    // Read once: with no file the dictionary stays an empty object, and text that is not a JSON
    // object is logged and also leaves it empty.
    if (!m_info) {
        m_info = nlohmann::json::object();
        if (auto text = readFile(m_path + "/Info.json")) {
            // Parsing with exceptions off yields a discarded value instead of throwing.
            auto parsed = nlohmann::json::parse(*text, nullptr, false);
            if (!parsed.is_discarded() && parsed.is_object())
                m_info = std::move(parsed);
            else
                std::fprintf(stderr, "NSBundle: %s/Info.json is not a JSON object\n", m_path.c_str());
        }
    }
    return *m_info;
}

nlohmann::json NSBundle::objectForInfoDictionaryKey(const std::string& key) const
{
    // Copies the whole dictionary for each lookup; a missing key gives a null JSON value.
    auto info = infoDictionary();
    auto it = info.find(key);
    return it == info.end() ? nlohmann::json() : *it;
}
