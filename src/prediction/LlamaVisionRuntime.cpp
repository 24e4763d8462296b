#include "prediction/LlamaVisionRuntime.h"

#include "base/DebugLog.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "platform/Platform.h"
#include "prediction/LlamaCpp.h"
#include "prediction/VisionModelManifest.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace veln {
namespace {

constexpr int kMaximumThreads = 8;
// Positions kept free beside the prompt and the reply.
constexpr std::int64_t kMargin = 8;
// The model's own load is this share of a load that also reads a projector.
constexpr double kModelShareWithProjector = 0.9;

VisionRuntimeError generationFailed(std::string why)
{
    return VisionRuntimeError{VisionRuntimeError::Kind::generationFailed, std::move(why)};
}

} // namespace

class LlamaVisionContainer final : public VisionModelContainer {
public:
    LlamaVisionContainer(std::unique_ptr<LlamaModel> model, std::unique_ptr<LlamaProjector> projector,
                         LlamaContextOptions options, std::shared_ptr<LlamaVisionRuntime::Ledger> ledger)
        : m_model(std::move(model)), m_projector(std::move(projector)), m_turn(m_model->userTurn()),
          m_options(options), m_ledger(std::move(ledger))
    {
    }

    VisionReply respond(const VisionPrompt& prompt, const std::optional<std::filesystem::path>& image,
                        const VisionGenerationParameters& parameters) override;

    // The weights and what the context holds now.
    std::uint64_t bytesInUse() { return m_model->weightBytes() + (m_context ? m_context->stateBytes() : 0); }

private:
    VisionReply turn(const VisionPrompt& prompt, const std::optional<std::filesystem::path>& image,
                     const VisionGenerationParameters& parameters)
    {
        std::unique_ptr<LlamaImageInput> picture;
        if (image) {
            if (!m_projector)
                return {"", VisionRuntimeError{VisionRuntimeError::Kind::imageUnsupported, ""}};
            auto read = m_projector->readImage(image->string());
            if (!read || !read->isValid())
                return {"", VisionRuntimeError{VisionRuntimeError::Kind::imageUnreadable, image->string()}};
            picture = m_projector->prepare(read->resized(parameters.imageWidth, parameters.imageHeight));
            if (!picture)
                return {"", VisionRuntimeError{VisionRuntimeError::Kind::imageUnreadable, image->string()}};
        }
        if (!m_context)
            m_context = m_model->newContext(m_options);
        if (!m_context)
            return {"", generationFailed("no context")};
        // A fresh conversation: nothing of the previous turn stays in the memory.
        m_context->clearMemory();

        const std::int64_t imagePositions = picture ? picture->positions() : 0;
        const std::int64_t budget =
            std::int64_t(m_options.contextSize) - std::max(parameters.maxTokens, 0) - imagePositions - kMargin;
        auto parts = promptTokens(prompt, budget);
        if (!parts)
            return {"", generationFailed("the prompt does not fit the model's context")};
        if (parts->rest.empty()) {
            if (picture)
                return {"", generationFailed("no text follows the image")};
            if (parts->head.empty())
                return {"", std::nullopt}; // nothing to continue from
        }

        LlamaPos position = 0;
        if (!decodeAll(parts->head, position))
            return {"", generationFailed("decoding the prompt")};
        if (picture) {
            const auto next = picture->decode(*m_context, position);
            if (!next)
                return {"", generationFailed("decoding the image")};
            position = *next;
        }
        if (!decodeAll(parts->rest, position))
            return {"", generationFailed("decoding the prompt")};
        return {sample(parameters, position), std::nullopt};
    }

    // The prompt's tokens: what comes before the image (the template's opening) and the rest.
    struct Tokens {
        std::vector<LlamaToken> head;
        std::vector<LlamaToken> rest;
    };

    std::optional<Tokens> promptTokens(const VisionPrompt& prompt, std::int64_t budget) const
    {
        Tokens tokens;
        std::vector<LlamaToken> closing;
        if (m_turn) {
            // Only the template's own markers may become special tokens, never the user's text.
            tokens.head = m_model->tokenizeTemplate(m_turn->before, true);
            closing = m_model->tokenizeTemplate(m_turn->after, false);
        } else {
            tokens.head = m_model->tokenize("", true);
        }
        auto user = m_model->tokenize(prompt.text, false);
        const auto fixed = std::int64_t(tokens.head.size() + closing.size());
        if (fixed + std::int64_t(user.size()) > budget) {
            // Too long: the trimmable part loses its start, token by token, until the whole fits.
            const auto offset = std::min(prompt.trimmableOffset, prompt.text.size());
            const auto length = std::min(prompt.trimmableLength, prompt.text.size() - offset);
            const std::string_view text(prompt.text);
            const auto before = m_model->tokenize(text.substr(0, offset), false);
            auto trimmable = m_model->tokenize(text.substr(offset, length), false);
            const auto after = m_model->tokenize(text.substr(offset + length), false);
            const std::int64_t excess =
                fixed + std::int64_t(before.size() + trimmable.size() + after.size()) - budget;
            if (excess > std::int64_t(trimmable.size()))
                return std::nullopt;
            trimmable.erase(trimmable.begin(), trimmable.begin() + excess);
            user = before;
            user.insert(user.end(), trimmable.begin(), trimmable.end());
            user.insert(user.end(), after.begin(), after.end());
        }
        tokens.rest = std::move(user);
        tokens.rest.insert(tokens.rest.end(), closing.begin(), closing.end());
        return tokens;
    }

    bool decodeAll(std::span<const LlamaToken> tokens, LlamaPos& position)
    {
        while (!tokens.empty()) {
            const auto n = std::min(tokens.size(), LlamaVisionRuntime::decodeChunk);
            if (!m_context->decode(tokens.first(n), position))
                return false;
            position += LlamaPos(n);
            tokens = tokens.subspan(n);
        }
        return true;
    }

    std::string sample(const VisionGenerationParameters& parameters, LlamaPos position)
    {
        LlamaSamplerSettings settings;
        settings.kind = LlamaSamplerSettings::Kind::chain;
        settings.repeatLastN = parameters.repetitionPenalty ? 64 : 0;
        settings.repeatPenalty = parameters.repetitionPenalty.value_or(1.0f);
        settings.topK = 0; // no top-k cut
        settings.topP = parameters.topP;
        settings.temperature = parameters.temperature;
        settings.seed = LlamaVisionRuntime::seed;
        auto sampler = m_context->newSampler(settings);
        if (!sampler)
            return "";
        std::string bytes;
        for (int i = 0; i < parameters.maxTokens; ++i) {
            const LlamaToken token = sampler->sample();
            if (m_model->isEndOfGeneration(token))
                break;
            bytes += m_model->piece(token);
            if (i + 1 == parameters.maxTokens || !m_context->decode(std::span(&token, 1), position++))
                break;
        }
        m_context->synchronize();
        return text::repairUtf8(bytes);
    }

    std::unique_ptr<LlamaModel> m_model;
    std::unique_ptr<LlamaProjector> m_projector;
    std::optional<LlamaChatTurn> m_turn;
    LlamaContextOptions m_options;
    std::shared_ptr<LlamaVisionRuntime::Ledger> m_ledger;
    // Made at the first turn, kept for the next ones.
    std::unique_ptr<LlamaContext> m_context;
};

// The containers a runtime made that are alive, and the most they held at once. Containers are
// used on the engine's thread; the lock keeps the list sound for a reader on any thread.
struct LlamaVisionRuntime::Ledger {
    std::mutex mutex;
    std::vector<std::weak_ptr<LlamaVisionContainer>> live;
    std::uint64_t peak = 0;

    void add(const std::shared_ptr<LlamaVisionContainer>& container)
    {
        std::lock_guard lock(mutex);
        live.push_back(container);
    }

    VisionRuntimeMemory measure()
    {
        std::lock_guard lock(mutex);
        std::erase_if(live, [](const auto& weak) { return weak.expired(); });
        VisionRuntimeMemory figures;
        for (const auto& weak : live) {
            if (auto container = weak.lock())
                figures.activeBytes += container->bytesInUse();
        }
        peak = std::max(peak, figures.activeBytes);
        figures.peakBytes = peak;
        return figures;
    }
};

VisionReply LlamaVisionContainer::respond(const VisionPrompt& prompt, const std::optional<std::filesystem::path>& image,
                                          const VisionGenerationParameters& parameters)
{
    auto reply = turn(prompt, image, parameters);
    if (m_ledger)
        m_ledger->measure();
    return reply;
}

LlamaVisionRuntime::LlamaVisionRuntime(Options options)
    : m_options(std::move(options)), m_ledger(std::make_shared<Ledger>())
{
    if (m_options.manifest.empty())
        m_options.manifest = Paths::visionModels();
    if (!m_options.llama)
        m_options.llama = std::make_shared<LlamaCpp>();
    if (!m_options.systemInfo) {
        if (const auto platform = Platform::installed())
            m_options.systemInfo = platform->systemInfo;
    }
    const int cores = m_options.systemInfo ? m_options.systemInfo->performanceCoresOrFallback()
                                           : std::max(1, int(std::thread::hardware_concurrency()) - 2);
    m_threads = std::clamp(cores, 1, kMaximumThreads);
}

std::shared_ptr<VisionLanguageRuntime> LlamaVisionRuntime::makeDefault()
{
    return std::make_shared<LlamaVisionRuntime>();
}

VisionLoadOutcome LlamaVisionRuntime::load(const std::string& hubID, const Progress& progress,
                                           const CancellationToken& cancel)
{
    auto lookup = VisionModelManifest::find(m_options.manifest, hubID);
    if (!lookup.files)
        return {nullptr, lookup.error};
    const auto& files = *lookup.files;
    const double share = files.projector ? kModelShareWithProjector : 1.0;
    auto model = m_options.llama->loadModel(files.model.string(), [&](double fraction) {
        if (progress)
            progress(fraction * share);
        return !cancel.isCancelled();
    });
    if (cancel.isCancelled())
        return {nullptr, VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""}};
    if (!model)
        return {nullptr, VisionRuntimeError{VisionRuntimeError::Kind::loadFailed, files.model.string()}};
    std::unique_ptr<LlamaProjector> projector;
    if (files.projector) {
        projector = model->loadProjector(files.projector->string(), m_threads);
        if (!projector)
            return {nullptr, VisionRuntimeError{VisionRuntimeError::Kind::loadFailed, files.projector->string()}};
    }
    if (progress)
        progress(1.0);
    logLine("   mlx: loaded " + hubID + " from " + files.model.string()
            + (files.projector ? " with projector " + files.projector->string() : std::string(" (text only)")));
    const LlamaContextOptions context{m_options.contextSize, m_threads, m_options.flashAttention};
    auto container = std::make_shared<LlamaVisionContainer>(std::move(model), std::move(projector), context, m_ledger);
    m_ledger->add(container);
    m_ledger->measure();
    return {std::move(container), std::nullopt};
}

VisionRuntimeMemory LlamaVisionRuntime::memory()
{
    return m_ledger->measure();
}

void LlamaVisionRuntime::setCacheLimit(std::uint64_t bytes)
{
    static std::once_flag once;
    std::call_once(once, [bytes] {
        logLine("   mlx: buffer-cache limit of " + std::to_string(bytes)
                + " bytes has no counterpart on llama.cpp; nothing is set");
    });
}

} // namespace veln
