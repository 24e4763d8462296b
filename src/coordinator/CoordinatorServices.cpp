#include "coordinator/CoordinatorServices.h"

#include "base/MainLoop.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/ContextStore.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "platform/Platform.h"
#include "prediction/CorrectionLearner.h"
#include "prediction/NgramModel.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

namespace veln {

CoordinatorServices CoordinatorServices::shared()
{
    return CoordinatorServices{MainLoop::main(),          Platform::current(),         SettingsStore::shared(),
                               RuntimeStatus::shared(),   NgramModel::shared(),        CorrectionLearner::shared(),
                               BehaviorStore::shared(),   ContextStore::shared(),      ActivityStream::shared(),    PredictionHistory::shared(),
                               PredictionLog::shared(),   GhostDiag::shared()};
}

} // namespace veln
