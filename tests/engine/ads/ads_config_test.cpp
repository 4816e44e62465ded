// The house network's settings: the shipped file, config errors, the --ads option text, and how a
// request's targeting picks creatives.
#include "ads_support.h"
#include "engine/ads/ads_config.h"
#include "platform/scenes.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace bw::test {
namespace {

using json = nlohmann::json;

// Builds a config that ParseAdsConfig accepts although it has no network or rewarded section, so
// those fields may be left out. The unit ids all differ and begin with the application id. A test
// that edits one field can therefore blame that field for the error it gets.
json MinimalConfig() {
    return json::parse(R"({
        "applicationId": "bwh-app~1234567890",
        "units": {"banner": "bwh-app~1234567890/1001", "interstitial": "bwh-app~1234567890/2001",
                  "gift": "bwh-app~1234567890/3001", "doubledPay": "bwh-app~1234567890/3002",
                  "revive": "bwh-app~1234567890/3003"},
        "creatives": [{"headline": "Hold the line", "callToAction": "Play"}]
    })");
}

TEST(AdsConfig, TheShippedSettingsHoldTheBuildIdentifiers) {
    std::string error;
    ASSERT_TRUE(LoadAdsConfig("ads/config.json", &error)) << error;
    AdsIdentifiers ids = GetAdsIdentifiers();
    ASSERT_TRUE(IsApplicationId(ids.applicationId)) << ids.applicationId;
    // IsUnitIdOf sees one id at a time, so two units sharing an id would both pass the loop. The
    // set catches that, because its size would then be 4 instead of 5.
    std::set<std::string> units;
    for (const std::string* u : {&ids.bannerUnit, &ids.interstitialUnit, &ids.giftUnit, &ids.doubledPayUnit, &ids.reviveUnit}) {
        EXPECT_TRUE(IsUnitIdOf(*u, ids.applicationId)) << *u;
        units.insert(*u);
    }
    EXPECT_EQ(units.size(), 5u);

    // The missing file is tried after a good load so that there are settings to lose; ids still
    // holds the copy read earlier to compare against.
    EXPECT_FALSE(LoadAdsConfig("ads/missing.json", &error));
    EXPECT_EQ(error, "ads/missing.json: cannot be read");
    EXPECT_EQ(GetAdsIdentifiers().applicationId, ids.applicationId) << "a failed load keeps the settings";
}

TEST(AdsConfig, ErrorsNameTheFileAndTheField) {
    struct Case {
        const char* pointer;  // where to change the minimal config; "" replaces the whole text
        json value;
        const char* error;
    };
    // Each row makes one change to a valid document. The revive row uses 3002, which doubledPay
    // already has: the id is well formed, so only the duplicate check can refuse it.
    const Case cases[] = {
        {"/network", {{"fillRate", 1.5}}, "network.fillRate: must be a number from 0 to 1"},
        {"/network", {{"latency", -1}}, "network.latency: must be a number from 0 to 3600"},
        {"/network", {{"colour", "red"}}, "network.colour: unknown field"},
        {"/network", {{"failureMessages", json::array()}}, "network.failureMessages: must hold at least one text"},
        {"/network", {{"seed", -4}}, "network.seed: must be a whole number >= 0"},
        {"/units/gift", "bwh-app~9999999999/3001", "units.gift: must be the application id, '/' and four digits"},
        {"/units/revive", "bwh-app~1234567890/3002", "units.revive: repeats another unit id"},
        {"/units/banner", nullptr, "units.banner: must be a text"},
        {"/applicationId", "ca-app-1", "applicationId: must be \"bwh-app~\" and ten digits"},
        {"/creatives", json::array(), "creatives: must be a list of at least one creative"},
        {"/creatives/0/audience", "robots", "creatives[0].audience: must be \"any\", \"male\" or \"female\""},
        {"/creatives/0/headline", 3, "creatives[0].headline: must be a text"},
        {"/rewarded", {{"duration", "long"}}, "rewarded.duration: must be a number from 0 to 3600"},
        {"/extra", true, "extra: unknown field"},
        {"", nullptr, "top level: not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        json doc = MinimalConfig();
        std::string text = "{ not json";
        if (*c.pointer) {
            // Indexing by JSON pointer creates a missing member and replaces an existing one, so
            // "/network" adds a section while "/units/gift" overwrites an id. The row with an
            // empty pointer skips this and parses the broken text.
            doc[json::json_pointer(c.pointer)] = c.value;
            text = doc.dump();
        }
        AdsConfig out;
        // A marker in the output object. A parser that wrote fields as it read them would replace
        // it before reaching the error, and the last check in the loop would fail.
        out.applicationId = "untouched";
        std::string error;
        EXPECT_FALSE(ParseAdsConfig(text, "cfg.json", out, &error));
        EXPECT_EQ(error, std::string("cfg.json: ") + c.error);
        EXPECT_EQ(out.applicationId, "untouched");
    }
    // The unedited document must pass, which shows that the errors above came from the edits and
    // not from the base config.
    AdsConfig ok;
    std::string error;
    EXPECT_TRUE(ParseAdsConfig(MinimalConfig().dump(), "cfg.json", ok, &error)) << error;
    EXPECT_EQ(ok.reviveUnit, "bwh-app~1234567890/3003");
}

TEST(AdsConfig, TheCommandLineOptionsAreAllOrNothing) {
    struct Good {
        const char* options;
        bool enabled, testMode;
        double fill, latency;
        uint64_t seed;
    };
    // Values a row does not mention are the AdsConfig defaults: enabled, not in test mode, fill 1,
    // latency 1, seed 1. The third row needs blanks around items to be ignored, and the last needs
    // items to apply from left to right, so "on" undoes the "off" before it.
    const Good good[] = {
        {"fill=0.8,latency=1.5", true, false, 0.8, 1.5, 1},
        {"off", false, false, 1, 1, 1},
        {" test , seed=9 ", true, true, 1, 1, 9},
        {"off,on,fill=0,latency=0", true, false, 0, 0, 1},
    };
    for (const Good& g : good) {
        SCOPED_TRACE(g.options);
        AdsConfig c;
        std::string error;
        ASSERT_TRUE(ApplyAdsOptions(g.options, c, &error)) << error;
        EXPECT_EQ(c.enabled, g.enabled);
        EXPECT_EQ(c.testMode, g.testMode);
        EXPECT_DOUBLE_EQ(c.fillRate, g.fill);
        EXPECT_DOUBLE_EQ(c.latency, g.latency);
        EXPECT_EQ(c.seed, g.seed);
    }
    struct Bad {
        const char* options;
        const char* error;
    };
    // Rows with a good item before the bad one matter most: in "fill=0.2,latency=1.5s" the fill is
    // valid, yet fillRate must still be 1 afterwards. "1.5s" also shows that a number followed by
    // other text is refused, not cut short.
    const Bad bad[] = {
        {"fill=2", "ads option 'fill' needs a number from 0 to 1, got '2'"},
        {"latency=-1", "ads option 'latency' needs a number from 0 to 3600, got '-1'"},
        {"latency=inf", "ads option 'latency' needs a number from 0 to 3600, got 'inf'"},
        {"fill=0.2,latency=1.5s", "ads option 'latency' needs a number from 0 to 3600, got '1.5s'"},
        {"fill=", "ads option 'fill' needs a number from 0 to 1, got ''"},
        {"seed=-3", "ads option 'seed' needs a whole number >= 0, got '-3'"},
        {"bogus", "unknown ads option 'bogus'"},
        {"volume=3", "unknown ads option 'volume'"},
        {"fill=0.5,,latency=1", "empty item in ads option"},
        {"", "empty ads option"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.options);
        AdsConfig c;
        std::string error;
        EXPECT_FALSE(ApplyAdsOptions(b.options, c, &error));
        EXPECT_EQ(error, b.error);
        EXPECT_DOUBLE_EQ(c.fillRate, 1) << "nothing of bad options applies";
        EXPECT_TRUE(c.enabled);
    }
}

// A request's targeting decides which creatives may serve it.
class AdsTargeting : public AdsFixture {
protected:
    // Stands in for the base SetUp, which would load the shipped file. The settings come from a
    // temporary data folder with three creatives, and ids must be read before Restart, because
    // Restart initialises the SDK with ids.applicationId.
    void SetUp() override {
        namespace fs = std::filesystem;
        std::string pattern = (fs::temp_directory_path() / "bulwark-ads-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so it needs the string's
        // own buffer, and dir can be set only afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directories(dir / "ads");
        json doc = MinimalConfig();
        doc["creatives"] = json::parse(R"([
            {"headline": "adult", "callToAction": "Go", "keywords": ["game"], "childSafe": false},
            {"headline": "safe", "callToAction": "Go"},
            {"headline": "for men", "callToAction": "Go", "audience": "male"}
        ])");
        std::ofstream(dir / "ads" / "targeting.json") << doc.dump();
        previous = DataDirectory();
        SetDataDirectory(dir.string());
        std::string error;
        ASSERT_TRUE(LoadAdsConfig("ads/targeting.json", &error)) << error;
        // With no latency and no close delay, one frame finishes a load and a shown ad can be
        // closed at once, which the loop in Headlines relies on.
        ASSERT_TRUE(ConfigureAds("test,latency=0,close=0", &error)) << error;
        ids = GetAdsIdentifiers();
        Restart();
    }
    // The earlier data folder is put back before the temporary one is deleted, so that the setting
    // does not point at a folder that is gone.
    void TearDown() override {
        SetDataDirectory(previous);
        std::filesystem::remove_all(dir);
        AdsFixture::TearDown();
    }
    /// The headlines that 12 loads of `request` showed ("" for a failed load).
    std::set<std::string> Headlines(const AdRequest& request) {
        std::set<std::string> seen;
        InterstitialAd ad(ids.interstitialUnit);
        for (int i = 0; i < 12; ++i) {
            ad.Load(request);
            Frames(1);
            if (!ad.IsLoaded()) {
                seen.insert("");
                continue;
            }
            // Show updates the overlay state at once, so the headline can be read without another
            // frame. The close that follows frees the screen; otherwise the next round's Show
            // would be refused.
            ad.Show();
            seen.insert(AdsOverlay().headline);
            AdsPressClose();
        }
        return seen;
    }

    std::filesystem::path dir;
    std::string previous;
};

TEST_F(AdsTargeting, ChildDirectedKeywordAndAudienceRules) {
    using S = std::set<std::string>;
    using B = AdRequest::Builder;
    EXPECT_EQ(Headlines(B().TagForChildDirectedTreatment(true).SetGender(Gender::Male).Build()), S{"safe"})
        << "child-directed: child-safe creatives only, and no audience targeting";
    EXPECT_EQ(Headlines(B().AddKeyword("game").Build()), S{"adult"}) << "a matching keyword is preferred";
    // Without a keyword the "adult" creative competes equally with the others. A female request
    // loses only "for men", while the male one below must see all three within its 12 loads.
    EXPECT_EQ(Headlines(B().SetGender(Gender::Female).Build()), (S{"adult", "safe"}));
    EXPECT_EQ(Headlines(B().SetGender(Gender::Male).Build()), (S{"adult", "safe", "for men"}));

    // No creative fits: a no-fill that says why.
    json doc = MinimalConfig();
    doc["creatives"][0]["childSafe"] = false;
    // The temporary stream is closed at the end of this statement, so the load on the next line
    // reads the complete file.
    std::ofstream(dir / "ads" / "targeting.json") << doc.dump();
    ASSERT_TRUE(LoadAdsConfig("ads/targeting.json"));
    // The options go on after the load, in the same order as in SetUp. There is no Restart, so the
    // running session has to pick up the new creatives and settings.
    Configure("test,latency=0");
    InterstitialAd ad(ids.interstitialUnit);
    std::string message;
    ad.onFailedToLoad += [&](const AdError& e) { message = e.message; };
    ad.Load(B().TagForChildDirectedTreatment(true).Build());
    Frames(1);
    EXPECT_EQ(message, "No ad matches the request");
}

}  // namespace
}  // namespace bw::test
