/*
 * Runs a command and catches what it throws: CommandStopped ends it silently, while other
 * exceptions become an error message for the owner window.
 */
#include "platform/Platform.h"

#include <exception>

namespace platform {

void Guard(Platform& platform, QWidget* owner, const std::function<void()>& command) {
    try {
        command();
    } catch (const CommandStopped&) {
    } catch (const std::exception& error) {
        platform.ShowError(owner, QString::fromUtf8(error.what()));
    } catch (...) {
        platform.ShowError(owner, QStringLiteral("予期しないエラーが発生しました."));
    }
}

} // namespace platform
