#include "platform/linux/LinuxPlatform.h"

#include "base/AtomicFile.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DocumentTextImporter.h"
#include "platform/linux/LeptonicaImageCodec.h"
#include "platform/linux/PopplerPdfText.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "platform/linux/JsonFileDefaultsStore.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/ProcSystemInfo.h"
#include "platform/linux/RecentlyUsedXbel.h"
#include "platform/linux/SyslogSystemLog.h"
#include "platform/linux/XdgAutostartLoginItems.h"

#include <cstdio>
#include <unistd.h>

namespace veln::linux_platform {

std::shared_ptr<Platform> makePlatform(const std::filesystem::path& defaultsFile)
{
    // The settings (service addresses among them) are read from this folder at every launch: like
    // the data folder, it is the user's alone however it was found, so that nobody else can put a
    // file of their own in their place. One the user does not own, or a symbolic link, is left as
    // it is; a missing one is made private with the first save.
    std::error_code ignored;
    if (std::filesystem::exists(std::filesystem::symlink_status(defaultsFile.parent_path(), ignored)))
        (void)AtomicFile::ensurePrivateFolder(defaultsFile.parent_path());
    auto platform = std::make_shared<Platform>();
    platform->defaults = std::make_shared<JsonFileDefaultsStore>(defaultsFile);
    platform->systemLog = std::make_shared<SyslogSystemLog>();
    platform->systemInfo = std::make_shared<ProcSystemInfo>();
    platform->spellChecker = HunspellSpellChecker::makeEnglish();
    platform->http = std::make_shared<CurlHttpClient>();
    platform->processes = std::make_shared<PosixProcessRunner>();
    platform->loginItems = std::make_shared<XdgAutostartLoginItems>(XdgAutostartLoginItems::defaultFolder(),
                                                                    XdgAutostartLoginItems::currentExecutable(),
                                                                    XdgAutostartLoginItems::installedExecutable());
    platform->textRecognizer = std::make_shared<TesseractTextRecognizer>();
    platform->recentDocuments = std::make_shared<RecentlyUsedXbel>();
    addFileFormats(*platform);
    return platform;
}

void addFileFormats(Platform& platform)
{
    platform.images = std::make_shared<LeptonicaImageCodec>();
    platform.pdfText = std::make_shared<PopplerPdfText>();
    platform.attributedText = std::make_shared<DocumentTextImporter>();
}

void exitProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace veln::linux_platform
