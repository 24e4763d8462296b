#include "devtools/MLXBench.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "base/Json.h"
#include "base/MainLoop.h"
#include "devtools/ModeText.h"
#include "prediction/MLXEngine.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>

namespace veln::MLXBench {

namespace {

std::optional<std::string> benchString(const nlohmann::json& object, std::string_view key)
{
    const auto* value = Json::find(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<Case> decodeCase(const nlohmann::json& item)
{
    Case result;
    auto id = benchString(item, "id");
    auto modality = benchString(item, "modality");
    auto typed = benchString(item, "typed");
    auto profile = benchString(item, "profile");
    const auto* events = Json::find(item, "events");
    if (!id || !modality || !typed || !profile || !events || !events->is_array())
        return std::nullopt;
    for (const auto& event : *events) {
        auto kind = benchString(event, "kind");
        auto text = benchString(event, "text");
        if (!kind || !text)
            return std::nullopt;
        result.events.push_back({std::move(*kind), std::move(*text)});
    }
    result.id = std::move(*id);
    result.modality = std::move(*modality);
    result.typed = std::move(*typed);
    result.profile = std::move(*profile);
    return result;
}

class BenchRun : public std::enable_shared_from_this<BenchRun> {
public:
    BenchRun(const ModeSetup& setup, Suite suite, std::string modelID, std::function<void(int)> finish)
        : m_out(*setup.out), m_suite(std::move(suite)), m_modelID(std::move(modelID)),
          m_engine(std::make_unique<MLXEngine>(m_modelID, setup.makeVisionRuntime())), m_finish(std::move(finish))
    {
    }

    void start()
    {
        m_engine->load(std::nullopt, nullptr, [self = shared_from_this()](Completion<MLXEngine::LoadOutcome>::Outcome outcome) {
            if (const auto failure = ModeText::loadFailure(outcome)) {
                self->m_out << "MLXBENCH: model load failed \xE2\x80\x94 " << *failure << "\n";
                return self->end(2);
            }
            self->m_out << "== MLXBENCH " << self->m_modelID << " \xC2\xB7 " << self->m_suite.cases.size()
                        << " cases ==\n";
            self->next(0);
        });
    }

private:
    void next(std::size_t index)
    {
        if (index == m_suite.cases.size())
            return end(0);
        const auto& benchCase = m_suite.cases[index];
        m_engine->predict(contextOf(benchCase), benchCase.typed, maxTokens,
                          [self = shared_from_this(), index](Completion<VisionReply>::Outcome reply) {
                              const auto& done = self->m_suite.cases[index];
                              std::string output = reply.ok() && reply.value().ok() ? reply.value().text : "";
                              std::replace(output.begin(), output.end(), '\n', ' ');
                              // Nothing was checked: the line says the case ran, not that it passed.
                              self->m_out << "RAN \xC2\xB7 [bench/" << done.modality << "] " << done.id
                                          << "  \xE2\x86\x92 [mlx] " << output << "\n";
                              MainLoop::main().post([self, index] { self->next(index + 1); });
                          });
    }

    void end(int status)
    {
        m_out << std::flush;
        if (auto finish = std::exchange(m_finish, nullptr))
            finish(status);
        m_engine.reset();
    }

    std::ostream& m_out;
    Suite m_suite;
    std::string m_modelID;
    std::unique_ptr<MLXEngine> m_engine;
    std::function<void(int)> m_finish;
};

} // namespace

std::optional<Suite> decode(std::string_view json)
{
    const auto document = Json::parse(json);
    if (!document)
        return std::nullopt;
    const auto* cases = Json::find(*document, "cases");
    if (!cases || !cases->is_array())
        return std::nullopt;
    Suite suite;
    for (const auto& item : *cases) {
        auto decoded = decodeCase(item);
        if (!decoded)
            return std::nullopt;
        suite.cases.push_back(std::move(*decoded));
    }
    return suite;
}

std::string contextOf(const Case& benchCase)
{
    std::string context;
    if (!benchCase.profile.empty())
        context = "About the user: " + benchCase.profile + ". ";
    for (std::size_t i = 0; i < benchCase.events.size(); ++i)
        context += (i ? " " : "") + benchCase.events[i].text;
    return context;
}

void run(const ModeSetup& setup, std::function<void(int status)> finish)
{
    const std::string path = Environment::value("TARNO_MLXBENCH_CASES").value_or(std::string(defaultCasesPath));
    std::filesystem::path file(path);
    if (file.is_relative() && !setup.workingDirectory.empty())
        file = setup.workingDirectory / file;
    std::optional<Suite> suite;
    if (!path.empty()) {
        const auto read = AtomicFile::read(file, maxCasesFileBytes);
        if (read.status == AtomicFile::ReadStatus::ok)
            suite = decode(read.bytes);
    }
    if (!suite) {
        *setup.out << "MLXBENCH: could not load " << path << "\n" << std::flush;
        return finish(2);
    }
    const std::string modelID = Environment::value("TARNO_MLXBENCH_MODEL").value_or(std::string(defaultModelID));
    std::make_shared<BenchRun>(setup, std::move(*suite), modelID, std::move(finish))->start();
}

} // namespace veln::MLXBench
