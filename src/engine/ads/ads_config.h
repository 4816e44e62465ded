#pragma once
// Settings of the house-ad network: identifiers, fill, timing, overlays and creatives.
// Read from a JSON file (unknown fields are errors) and patched by the --ads option text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

struct HouseCreative {
    std::string headline;
    std::string callToAction;
    std::string url;                    ///< opened by the call to action; empty: none
    std::vector<std::string> keywords;  ///< a request with one of these prefers this creative
    bool childSafe = true;              ///< may serve child-directed requests
    std::string audience = "any";       ///< "any", "male" or "female"
};

struct AdsConfig {
    std::string applicationId;
    std::string bannerUnit, interstitialUnit, giftUnit, doubledPayUnit, reviveUnit;

    bool enabled = true;
    bool testMode = false;
    double fillRate = 1;       ///< chance that a load fills, 0..1
    double latency = 1;        ///< seconds from load to result
    double latencyJitter = 0;  ///< +- seconds around latency (not in test mode)
    double initLatency = 0;    ///< seconds from Initialize to its completion
    uint64_t seed = 1;
    std::string deviceId;      ///< this device, for test-device requests
    std::vector<std::string> failureMessages{"No fill"};

    double interstitialCloseDelay = 2;
    double rewardedDuration = 5;
    double rewardedCloseDelay = 0;
    std::string rewardType = "coins";
    double rewardAmount = 1;

    std::vector<HouseCreative> creatives;
};

/// The form of this network's identifiers: "bwh-app~" and ten digits for an application,
/// the application id, "/" and four digits for an ad unit.
bool IsApplicationId(std::string_view id);
bool IsUnitIdOf(std::string_view unit, std::string_view applicationId);

/// Parses a config file's text; on error `out` is unchanged and `error` names file and field.
bool ParseAdsConfig(std::string_view text, std::string_view fileName, AdsConfig& out, std::string* error);
/// Applies the --ads option text to `config`; all or nothing.
bool ApplyAdsOptions(std::string_view options, AdsConfig& config, std::string* error);

}  // namespace bw
