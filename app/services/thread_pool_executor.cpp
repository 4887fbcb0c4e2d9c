/*
 * Forwards each posted task directly to the Qt pool.
 */
#include "app/services/thread_pool_executor.h"

#include <utility>

namespace feltmark {

void ThreadPoolExecutor::post(std::function<void()> task) { pool_.start(std::move(task)); }

}  // namespace feltmark
