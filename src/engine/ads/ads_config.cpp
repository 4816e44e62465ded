// Reading the house network's settings from JSON and from the --ads option text.
#include "engine/ads/ads_config.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <set>

namespace bw {

using json = nlohmann::json;

namespace {

// Turns text into an AdsConfig by two routes: a JSON document, read section by section through
// ConfigReader, and a comma-separated option text that overrides an existing config. Both work on
// a local AdsConfig and move it to the caller only after everything has passed, so a failure
// leaves the caller's config as it was. Parsing stops at the first fault, returns false and writes
// one message if the error pointer is not null. In the JSON route the application id must be read
// before the units, which are checked against it.
constexpr double kMaxSeconds = 3600;

// The length must match exactly and leading zeros count, so "0042" passes for a count of 4.
// Comparing characters directly keeps the locale out of it.
bool AllDigits(std::string_view s, size_t count) {
    if (s.size() != count) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

/// Walks a parsed config, stopping at the first fault with "file: path: what".
class ConfigReader {
public:
    // The file name is copied, but the error string is borrowed and must outlive the reader. It
    // may be null.
    ConfigReader(std::string_view file, std::string* error) : file_(file), error_(error) {}

    // Returns false so that callers can report and leave in one statement. A second call would
    // overwrite the first message, so callers must stop at the first false.
    bool Fail(const std::string& where, const std::string& what) {
        if (error_) *error_ = file_ + ": " + where + ": " + what;
        return false;
    }

    // Run this before reading fields. The other readers use find(), which on a non-object finds
    // nothing, so a wrong type would pass for absent fields. Rejecting unknown names also catches
    // misspellings, which would otherwise silently leave a default in place: "fillrate" reports
    // "network.fillrate: unknown field".
    bool Keys(const json& obj, const std::string& where, std::initializer_list<const char*> allowed) {
        if (!obj.is_object()) return Fail(where.empty() ? "top level" : where, "must be an object");
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            bool known = false;
            for (const char* a : allowed) known = known || it.key() == a;
            if (!known) return Fail(Join(where, it.key()), "unknown field");
        }
        return true;
    }

    // An absent optional field leaves out untouched, so the default already there stands. An
    // explicit null is not absent and fails the type check.
    bool String(const json& obj, const std::string& where, const char* key, std::string& out, bool required) {
        auto it = obj.find(key);
        if (it == obj.end()) return required ? Fail(Join(where, key), "missing") : true;
        if (!it->is_string()) return Fail(Join(where, key), "must be a text");
        out = it->get<std::string>();
        return true;
    }

    // Strictly boolean: 0 and 1 are numbers in JSON and are refused.
    bool Bool(const json& obj, const std::string& where, const char* key, bool& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_boolean()) return Fail(Join(where, key), "must be true or false");
        out = it->get<bool>();
        return true;
    }

    // Both limits are inclusive, and whole numbers are accepted as well as fractions.
    bool Number(const json& obj, const std::string& where, const char* key, double& out, double lo, double hi) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < lo || it->get<double>() > hi)
            return Fail(Join(where, key), "must be a number from " + Text(lo) + " to " + Text(hi));
        out = it->get<double>();
        return true;
    }

    // The JSON library stores non-negative integers as unsigned, so -1 and 1.0 both fail here.
    // Reading the seed as an integer keeps all 64 bits, where a double would lose precision above
    // 2^53.
    bool Seed(const json& obj, const std::string& where, const char* key, uint64_t& out) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_number_unsigned()) return Fail(Join(where, key), "must be a whole number >= 0");
        out = it->get<uint64_t>();
        return true;
    }

    // A present list replaces the default instead of extending it. With nonEmpty, both the list
    // and each text in it must be non-empty; without it, an empty list is valid and clears out.
    bool Strings(const json& obj, const std::string& where, const char* key, std::vector<std::string>& out, bool nonEmpty) {
        auto it = obj.find(key);
        if (it == obj.end()) return true;
        if (!it->is_array()) return Fail(Join(where, key), "must be a list of texts");
        // Gathered aside so that a bad entry halfway leaves out unchanged.
        std::vector<std::string> list;
        for (const auto& v : *it) {
            if (!v.is_string() || (nonEmpty && v.get<std::string>().empty()))
                return Fail(Join(where, key), nonEmpty ? "must be a list of non-empty texts" : "must be a list of texts");
            list.push_back(v.get<std::string>());
        }
        if (nonEmpty && list.empty()) return Fail(Join(where, key), "must hold at least one text");
        out = std::move(list);
        return true;
    }

    static std::string Join(const std::string& where, const std::string& key) {
        return where.empty() ? key : where + "." + key;
    }

private:
    // Gives the shortest text that reads back as the same value, so a limit shows as "3600" and
    // not "3600.000000"; 1e9 comes out as "1e+09". The buffer exceeds the longest such text for a
    // double.
    static std::string Text(double v) {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    }
    std::string file_;
    std::string* error_;
};

// Needs c.applicationId to be filled in already. The section and all five ids are required.
bool ReadUnits(ConfigReader& r, const json& root, AdsConfig& c) {
    auto it = root.find("units");
    if (it == root.end()) return r.Fail("units", "missing");
    const json& u = *it;
    if (!r.Keys(u, "units", {"banner", "interstitial", "gift", "doubledPay", "revive"})) return false;
    struct Field { const char* key; std::string* out; };
    // Pointers into c let one loop apply the same checks to each unit.
    const Field fields[] = {{"banner", &c.bannerUnit}, {"interstitial", &c.interstitialUnit}, {"gift", &c.giftUnit},
                            {"doubledPay", &c.doubledPayUnit}, {"revive", &c.reviveUnit}};
    std::set<std::string> seen;
    for (const Field& f : fields) {
        if (!r.String(u, "units", f.key, *f.out, true)) return false;
        if (!IsUnitIdOf(*f.out, c.applicationId))
            return r.Fail(ConfigReader::Join("units", f.key), "must be the application id, '/' and four digits");
        // Two placements may not share an id. The later one in the table is blamed: if banner and
        // gift match, the message names units.gift.
        if (!seen.insert(*f.out).second) return r.Fail(ConfigReader::Join("units", f.key), "repeats another unit id");
    }
    return true;
}

// The section is optional, and so is each field in it; whatever is absent keeps its default.
bool ReadNetwork(ConfigReader& r, const json& root, AdsConfig& c) {
    auto it = root.find("network");
    if (it == root.end()) return true;
    const json& n = *it;
    const std::string w = "network";
    // The && chain stops at the first failure, so exactly one message is written. Keys comes first
    // because the readers after it rely on n being an object.
    return r.Keys(n, w, {"enabled", "testMode", "fillRate", "latency", "latencyJitter", "initLatency", "seed",
                         "deviceId", "failureMessages"}) &&
           r.Bool(n, w, "enabled", c.enabled) && r.Bool(n, w, "testMode", c.testMode) &&
           r.Number(n, w, "fillRate", c.fillRate, 0, 1) && r.Number(n, w, "latency", c.latency, 0, kMaxSeconds) &&
           r.Number(n, w, "latencyJitter", c.latencyJitter, 0, kMaxSeconds) &&
           r.Number(n, w, "initLatency", c.initLatency, 0, kMaxSeconds) && r.Seed(n, w, "seed", c.seed) &&
           r.String(n, w, "deviceId", c.deviceId, false) && r.Strings(n, w, "failureMessages", c.failureMessages, true);
}

// The two sections are independent and optional. Each has its own closeDelay, stored in a separate
// field.
bool ReadOverlays(ConfigReader& r, const json& root, AdsConfig& c) {
    if (auto it = root.find("interstitial"); it != root.end()) {
        if (!r.Keys(*it, "interstitial", {"closeDelay"}) ||
            !r.Number(*it, "interstitial", "closeDelay", c.interstitialCloseDelay, 0, kMaxSeconds))
            return false;
    }
    if (auto it = root.find("rewarded"); it != root.end()) {
        const std::string w = "rewarded";
        if (!r.Keys(*it, w, {"duration", "closeDelay", "rewardType", "rewardAmount"}) ||
            !r.Number(*it, w, "duration", c.rewardedDuration, 0, kMaxSeconds) ||
            !r.Number(*it, w, "closeDelay", c.rewardedCloseDelay, 0, kMaxSeconds) ||
            !r.String(*it, w, "rewardType", c.rewardType, false) ||
            !r.Number(*it, w, "rewardAmount", c.rewardAmount, 0, 1e9))
            return false;
    }
    return true;
}

bool ReadCreatives(ConfigReader& r, const json& root, AdsConfig& c) {
    auto it = root.find("creatives");
    if (it == root.end()) return r.Fail("creatives", "missing");
    // At least one creative is required, so a successful parse never yields an empty list.
    if (!it->is_array() || it->empty()) return r.Fail("creatives", "must be a list of at least one creative");
    std::vector<HouseCreative> list;
    for (size_t i = 0; i < it->size(); ++i) {
        const json& e = (*it)[i];
        // The index counts from zero: a missing headline in the second creative reports
        // "creatives[1].headline: missing".
        const std::string w = "creatives[" + std::to_string(i) + "]";
        HouseCreative h;
        if (!r.Keys(e, w, {"headline", "callToAction", "url", "keywords", "childSafe", "audience"}) ||
            !r.String(e, w, "headline", h.headline, true) || !r.String(e, w, "callToAction", h.callToAction, true) ||
            !r.String(e, w, "url", h.url, false) || !r.Strings(e, w, "keywords", h.keywords, false) ||
            !r.Bool(e, w, "childSafe", h.childSafe) || !r.String(e, w, "audience", h.audience, false))
            return false;
        // An absent audience keeps HouseCreative's default, which goes through this same check.
        // The comparison is case-sensitive.
        if (h.audience != "any" && h.audience != "male" && h.audience != "female")
            return r.Fail(w + ".audience", "must be \"any\", \"male\" or \"female\"");
        list.push_back(std::move(h));
    }
    c.creatives = std::move(list);
    return true;
}

// Removes spaces and tabs only. The result still points into the caller's text, so it is valid
// only as long as that text is.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Accepts the value only if all of it is a number: "5s" stops before the end and fails. from_chars
// also understands "inf" and "nan", hence the finite check, and it ignores the locale, so the
// decimal mark is a point.
bool OptionNumber(std::string_view key, std::string_view value, double lo, double hi, double& out, std::string* error) {
    double v = 0;
    auto r = std::from_chars(value.data(), value.data() + value.size(), v);
    if (r.ec != std::errc() || r.ptr != value.data() + value.size() || !std::isfinite(v) || v < lo || v > hi) {
        // The limits are printed as integers, which suits the whole-number limits passed in below.
        if (error) *error = "ads option '" + std::string(key) + "' needs a number from " + std::to_string(int(lo)) +
                            " to " + std::to_string(int(hi)) + ", got '" + std::string(value) + "'";
        return false;
    }
    out = v;
    return true;
}

// Maps the short option names to config fields with the same ranges as the JSON. Note that "close"
// sets the interstitial's close delay, while "reward" sets how long a rewarded ad runs.
bool ApplyOptionPair(std::string_view key, std::string_view value, AdsConfig& c, std::string* error) {
    if (key == "fill") return OptionNumber(key, value, 0, 1, c.fillRate, error);
    if (key == "latency") return OptionNumber(key, value, 0, kMaxSeconds, c.latency, error);
    if (key == "jitter") return OptionNumber(key, value, 0, kMaxSeconds, c.latencyJitter, error);
    if (key == "init") return OptionNumber(key, value, 0, kMaxSeconds, c.initLatency, error);
    if (key == "close") return OptionNumber(key, value, 0, kMaxSeconds, c.interstitialCloseDelay, error);
    if (key == "reward") return OptionNumber(key, value, 0, kMaxSeconds, c.rewardedDuration, error);
    if (key == "seed") {
        uint64_t s = 0;
        // Parsing into an unsigned type refuses "-1", and a value beyond 64 bits gives a range
        // error, so both end in the message below.
        auto r = std::from_chars(value.data(), value.data() + value.size(), s);
        if (r.ec != std::errc() || r.ptr != value.data() + value.size()) {
            if (error) *error = "ads option 'seed' needs a whole number >= 0, got '" + std::string(value) + "'";
            return false;
        }
        c.seed = s;
        return true;
    }
    if (key == "message") {
        if (value.empty()) {
            if (error) *error = "ads option 'message' needs a text";
            return false;
        }
        // Replaces the whole list with this one text. The text cannot contain a comma, because the
        // options are split at commas first, but it may contain '='.
        c.failureMessages = {std::string(value)};
        return true;
    }
    if (error) *error = "unknown ads option '" + std::string(key) + "'";
    return false;
}

}  // namespace

// The id is exactly 18 characters: the 8 of the prefix and ten digits. A shorter text simply fails
// the comparison, since substr clips its length.
bool IsApplicationId(std::string_view id) {
    constexpr std::string_view prefix = "bwh-app~";
    return id.substr(0, prefix.size()) == prefix && AllDigits(id.substr(std::min(prefix.size(), id.size())), 10);
}

bool IsUnitIdOf(std::string_view unit, std::string_view applicationId) {
    // The extra 5 characters are the slash and four digits. Checking the length first keeps the
    // index and substr below in range.
    if (unit.size() != applicationId.size() + 5 || unit.substr(0, applicationId.size()) != applicationId) return false;
    return unit[applicationId.size()] == '/' && AllDigits(unit.substr(applicationId.size() + 1), 4);
}

bool ParseAdsConfig(std::string_view text, std::string_view fileName, AdsConfig& out, std::string* error) {
    ConfigReader r(fileName, error);
    // The last argument turns exceptions off, so malformed text gives a discarded value to test
    // instead of a throw.
    json root = json::parse(text.begin(), text.end(), nullptr, false);
    if (root.is_discarded()) return r.Fail("top level", "not valid JSON");
    if (!r.Keys(root, "", {"applicationId", "units", "network", "interstitial", "rewarded", "creatives"})) return false;
    // Starts from the defaults and not from out, so nothing from an earlier config carries over.
    AdsConfig c;
    if (!r.String(root, "", "applicationId", c.applicationId, true)) return false;
    if (!IsApplicationId(c.applicationId)) return r.Fail("applicationId", "must be \"bwh-app~\" and ten digits");
    if (!ReadUnits(r, root, c) || !ReadNetwork(r, root, c) || !ReadOverlays(r, root, c) || !ReadCreatives(r, root, c))
        return false;
    out = std::move(c);
    return true;
}

// Items apply from left to right on top of the given config, so a later one wins: "fill=0,fill=1"
// ends with a fill rate of 1.
bool ApplyAdsOptions(std::string_view options, AdsConfig& config, std::string* error) {
    AdsConfig c = config;
    if (Trim(options).empty()) {
        if (error) *error = "empty ads option";
        return false;
    }
    while (true) {
        size_t comma = options.find(',');
        // Without a comma the count is npos, which takes the rest of the text as the last item.
        std::string_view token = Trim(options.substr(0, comma));
        size_t eq = token.find('=');
        // Catches doubled and trailing commas: "off," leaves an empty item after the first pass
        // and is refused, and the "off" already applied to the copy is dropped.
        if (token.empty()) {
            if (error) *error = "empty item in ads option";
            return false;
        }
        // Bare words are switches. Splitting the others at the first '=' means "message=a=b"
        // yields the text "a=b".
        if (eq == std::string_view::npos) {
            if (token == "off") c.enabled = false;
            else if (token == "on") c.enabled = true;
            else if (token == "test") c.testMode = true;
            else {
                if (error) *error = "unknown ads option '" + std::string(token) + "'";
                return false;
            }
        } else if (!ApplyOptionPair(Trim(token.substr(0, eq)), Trim(token.substr(eq + 1)), c, error)) {
            // ApplyOptionPair has already written the message.
            return false;
        }
        // Must come before the removal below: npos + 1 wraps to 0, which would remove nothing and
        // repeat the last item forever.
        if (comma == std::string_view::npos) break;
        options.remove_prefix(comma + 1);
    }
    config = std::move(c);
    return true;
}

}  // namespace bw
