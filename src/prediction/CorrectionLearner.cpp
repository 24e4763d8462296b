#include "prediction/CorrectionLearner.h"

#include "base/SharedInstance.h"
#include "base/DebugLog.h"
#include "base/Json.h"
#include "base/AtomicFile.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "context/ActivityStream.h"
#include "prediction/InstantText.h"

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <limits>
#include <functional>
#include <memory>

namespace veln {

namespace T = InstantText;

namespace {

SharedInstance<CorrectionLearner> g_sharedCorrectionLearner;
bool isWordCharacter(std::string_view ch)
{
    return ch == "'" || T::isLetterCharacter(ch) || T::isNumberCharacter(ch);
}

std::string composed(std::string_view s)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(s);
    const icu::UnicodeString in = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    const icu::UnicodeString out = nfc->normalize(in, status);
    if (U_FAILURE(status))
        return std::string(s);
    std::string bytes;
    out.toUTF8String(bytes);
    return bytes;
}

bool decodeMap(const std::string& bytes, CorrectionLearner::Map& map)
{
    // Through the checked reader: a file nested beyond its depth limit is refused (and set aside).
    const auto json = Json::parse(bytes);
    if (!json || !json->is_object())
        return false;
    CorrectionLearner::Map parsed;
    for (const auto& [wrong, value] : json->items()) {
        if (!value.is_object())
            return false;
        const auto right = value.find("right");
        const auto count = value.find("count");
        if (right == value.end() || count == value.end() || !right->is_string() || !count->is_number_integer())
            return false;
        parsed[wrong] = {right->get<std::string>(), count->get<std::int64_t>()};
    }
    map = std::move(parsed);
    return true;
}

} // namespace

CorrectionLearner& CorrectionLearner::shared()
{
    return g_sharedCorrectionLearner.get([] {
        const auto folder = Paths::appSupport();
        // A folder that cannot be made only means the corrections are not written. It holds what
        // the user typed: nobody else may enter it, even when it was found open.
        (void)AtomicFile::ensurePrivateFolder(folder);
        return std::make_unique<CorrectionLearner>(folder / "corrections.json");
    });
}

void CorrectionLearner::resetShared()
{
    g_sharedCorrectionLearner.reset();
}

CorrectionLearner::CorrectionLearner(std::filesystem::path fileURL, std::size_t maxFileBytes)
    : m_fileURL(std::move(fileURL))
    , m_maxFileBytes(maxFileBytes)
{
    AtomicFile::readOrMoveAside(m_fileURL, m_maxFileBytes, [this](const std::string& bytes) { return decodeMap(bytes, m_map); });
}

std::string CorrectionLearner::trailingWord(std::string_view text)
{
    // Words are short; look at a growing tail rather than the whole document.
    std::size_t window = 64;
    while (true) {
        const std::string_view tail = T::lastCharacters(text, window);
        const auto chars = T::characters(tail);
        std::size_t start = tail.size();
        std::size_t taken = 0;
        for (auto it = chars.rbegin(); it != chars.rend() && isWordCharacter(*it); ++it) {
            start -= it->size();
            ++taken;
        }
        if (taken < chars.size() || tail.size() == text.size())
            return std::string(tail.substr(start));
        window *= 4;
    }
}

std::size_t CorrectionLearner::editDistance(std::string_view a, std::string_view b)
{
    const std::string ca = composed(a);
    const std::string cb = composed(b);
    const auto x = T::characters(ca);
    const auto y = T::characters(cb);
    std::vector<std::size_t> row(y.size() + 1);
    for (std::size_t j = 0; j <= y.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= y.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[y.size()];
}

bool CorrectionLearner::isCorrection(std::string_view wrong, std::string_view right)
{
    // Characters compare by canonical equivalence: composed and decomposed accents are equal.
    const std::string w = T::lower(composed(wrong));
    const std::string r = T::lower(composed(right));
    const std::size_t wCount = T::characterCount(w);
    const std::size_t rCount = T::characterCount(r);
    if (w == r || wCount < 3 || rCount < 3)
        return false;
    if (T::firstCharacter(w) != T::firstCharacter(r))
        return false;
    // A pure extension or truncation is no correction.
    if (T::startsWithCharacters(w, r) || T::startsWithCharacters(r, w))
        return false;
    const std::size_t threshold = rCount < 6 ? 2 : rCount / 3;
    return editDistance(w, r) <= threshold;
}

void CorrectionLearner::observe(std::string_view text)
{
    if (text == m_prev)
        return;
    const std::string cur = trailingWord(text);
    const std::string old = trailingWord(m_prev);
    const bool completed = !text.empty() && T::isWordBoundary(T::lastScalar(text).value)
                           && (m_prev.empty() || !T::isWordBoundary(T::lastScalar(m_prev).value));
    if (!completed) {
        const std::size_t curCount = T::characterCount(cur);
        if (curCount < T::characterCount(old) && T::startsWithCharacters(old, cur)) {
            m_edited = true;
        } else if (!m_edited && T::characterCount(m_wordMax) < curCount && T::startsWithCharacters(cur, m_wordMax)) {
            m_wordMax = cur;
        }
        if (cur.empty()) {
            m_wordMax.clear();
            m_edited = false;
        }
    } else {
        if (m_edited && !old.empty() && !m_wordMax.empty() && isCorrection(m_wordMax, old))
            record(m_wordMax, old);
        m_wordMax.clear();
        m_edited = false;
    }
    m_prev.assign(text);
}

void CorrectionLearner::record(const std::string& wrong, const std::string& right)
{
    const std::string key = T::lower(wrong);
    const auto existing = m_map.find(key);
    const std::int64_t seen = existing != m_map.end() ? existing->second.count : 0;
    // A count read from the file may already be at the limit.
    const std::int64_t n = seen < std::numeric_limits<std::int64_t>::max() ? seen + 1 : seen;
    m_map[key] = Entry{right, n};
    if (m_map.size() > kMaxEntries) {
        std::vector<std::pair<std::string, Entry>> entries(m_map.begin(), m_map.end());
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.second.count != b.second.count ? a.second.count > b.second.count : a.first < b.first;
        });
        entries.resize(kEntriesAfterPrune);
        m_map = Map(entries.begin(), entries.end());
    }
    write();
    ActivityStream::shared().noteCorrection(wrong, right);
    logLine("correction learned: " + wrong + " \xE2\x86\x92 " + right + " (\xC3\x97" + std::to_string(n) + ")");
}

void CorrectionLearner::write() const
{
    nlohmann::json json = nlohmann::json::object();
    for (const auto& [wrong, entry] : m_map)
        json[wrong] = {{"right", entry.right}, {"count", entry.count}};
    auto encode = [&] { return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); };
    std::string bytes = encode();
    if (bytes.size() > m_maxFileBytes) {
        // Only absurdly long "words" can get here: leave the longest out until the file fits.
        std::vector<std::pair<std::size_t, std::string>> sizes;
        for (const auto& [wrong, entry] : m_map)
            sizes.emplace_back(wrong.size() + entry.right.size(), wrong);
        std::sort(sizes.begin(), sizes.end(), std::greater<>());
        std::size_t excess = bytes.size() - m_maxFileBytes;
        for (const auto& [size, wrong] : sizes) {
            if (excess == 0 || json.empty())
                break;
            json.erase(wrong);
            excess -= std::min(excess, size);
        }
        bytes = encode();
        while (bytes.size() > m_maxFileBytes && !json.empty()) {
            json.erase(json.begin());
            bytes = encode();
        }
    }
    // A failed write keeps the map in memory; the next learned correction writes it all again.
    (void)AtomicFile::atomicWrite(m_fileURL, bytes);
}

std::optional<std::string> CorrectionLearner::correction(std::string_view word) const
{
    const std::string key = T::lower(word);
    const auto it = m_map.find(key);
    if (it == m_map.end() || it->second.count <= 1 || T::lower(it->second.right) == key)
        return std::nullopt;
    return it->second.right;
}

std::vector<std::string> CorrectionLearner::lexicon(std::size_t limit) const
{
    std::vector<std::pair<std::string_view, const Entry*>> frequent;
    for (const auto& [wrong, entry] : m_map)
        if (entry.count > 1)
            frequent.emplace_back(wrong, &entry);
    std::sort(frequent.begin(), frequent.end(), [](const auto& a, const auto& b) {
        return a.second->count != b.second->count ? a.second->count > b.second->count : a.first < b.first;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < frequent.size() && i < limit; ++i)
        out.push_back(frequent[i].second->right);
    return out;
}

std::optional<std::string> CorrectionLearner::hint(std::string_view left) const
{
    const std::string w = trailingWord(left);
    if (T::characterCount(w) < 2)
        return std::nullopt;
    if (const auto c = correction(w))
        return "The user means \"" + *c + "\" (often mistypes \"" + w + "\").";
    const std::string lw = T::lower(w);
    for (const auto& candidate : lexicon(50)) {
        const std::string lc = T::lower(candidate);
        if (lc != lw && T::startsWithCharacters(lc, lw))
            return "The user often writes \"" + candidate + "\".";
    }
    return std::nullopt;
}

} // namespace veln
