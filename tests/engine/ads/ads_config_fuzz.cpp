// Fuzz target and corpus replay for the house-ad settings: any bytes, read as a config file
// and as the --ads option text, give settings or an error naming the file and field.
#include "engine/ads/ads_config.h"
#include "engine/fuzz_corpus.h"
#include "platform/system.h"

#include <cstdio>

namespace bw::test {

std::string AdsConfigAnswer(std::string_view bytes) {
    LogCapture quiet;
    std::string answer, error;
    AdsConfig config;
    if (ParseAdsConfig(bytes, "ads/fuzz.json", config, &error)) {
        char text[160];
        std::snprintf(text, sizeof text, "config: %zu creatives, fill %.3g, latency %.3g, %s", config.creatives.size(),
                      config.fillRate, config.latency, config.enabled ? "enabled" : "disabled");
        answer = text;
    } else {
        answer = "config error: " + error;
    }
    AdsConfig options;
    const std::string_view line = bytes.substr(0, std::min(bytes.find('\n'), size_t(200)));
    answer += ApplyAdsOptions(line, options, &error) ? "; options: fill " + std::to_string(options.fillRate)
                                                     : "; options error: " + error;
    return answer;
}

}  // namespace bw::test

BULWARK_FUZZ_TARGET(AdsConfigFuzzCorpus, bw::test::AdsConfigAnswer, "fuzz_corpus/config")
