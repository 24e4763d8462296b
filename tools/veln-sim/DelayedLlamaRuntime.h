// llama.cpp as the scenario driver gives it to the prediction engine: the real runtime, except that
// every generation first waits for the script's answer latency in virtual time (see AnswerLatency).
// Objects follow the threading of LlamaApi.h.
#pragma once

#include "AnswerLatency.h"
#include "prediction/LlamaApi.h"

#include <memory>

namespace veln::scenario {

class DelayedLlamaRuntime final : public LlamaRuntime {
public:
    DelayedLlamaRuntime(std::unique_ptr<LlamaRuntime> real, std::shared_ptr<AnswerLatency> latency)
        : m_real(std::move(real)), m_latency(std::move(latency))
    {
    }

    std::unique_ptr<LlamaModel> loadModel(const std::string& path, const LoadProgress& progress = nullptr) override;

private:
    std::unique_ptr<LlamaRuntime> m_real;
    std::shared_ptr<AnswerLatency> m_latency;
};

} // namespace veln::scenario
