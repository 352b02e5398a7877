// Entry point of the client: single instance, the hand-off to the updater,
// then the login phase and the main phase of a client run.
#include <memory>
#include <string>

#include <QApplication>

#include "core/gx_app.h"
#include "core/program_ini.h"
#include "core/services.h"
#include "core/dev_mode.h"
#include "core/startup.h"
#include "hall/main_wnd.h"
#include "login/main_dlg.h"
#include "login/web_banner.h"
#include "media/sound.h"
#include "net/network_service.h"
#include "platform/debug_output.h"
#include "platform/display.h"
#include "platform/memory.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/program_icon.h"
#include "platform/safe_fs.h"
#include "platform/termination.h"
#include "platform/web_engine_env.h"

namespace {

// Installs the parts of the client that the core runs through the interfaces
// of core/services.h: the login dialog, the main window, the connections and
// the sounds. Each part of the client that provides one adds it here.
void InstallServices(SoundManager& sounds) {
  core::ClientServices services;
  InstallLoginServices(services);
  InstallHallServices(services);
  services.network = &net::NetworkService();
  services.sounds = &sounds;
  core::InstallClientServices(std::move(services));
}

// Qt sees only the program name: the client's own arguments follow the
// client's rules and must not select Qt options. `page` is the first web
// page the run will show, if any: only then is the web engine started.
std::unique_ptr<QApplication> MakeUiApplication(char* programName, const QString& page = {}) {
  static int qtArgc = 1;
  static char* qtArgv[] = {programName, nullptr};
  platform::AllowWebEngineForRoot();
  platform::QuietWebEngineOutput(core::DevModeEnabled());
  PrepareWebControls(page);
  auto ui = std::make_unique<QApplication>(qtArgc, qtArgv);
  platform::UseProgramIcon();
  return ui;
}

// A folder the user cannot write still plays, but keeps no settings, logs or
// downloads: say so once, naming the folder, before anything is lost.
void WarnIfFolderReadOnly() {
  const std::string folder = platform::ProgramFolderUtf8();
  std::string why;
  if (platform::CanWriteFolder(folder, &why)) return;
  platform::WriteDebugLineUtf8("hallclient: the installation folder " + folder + " cannot be written (" + why +
                               "): settings, logs and downloads are not kept");
}

}  // namespace

int main(int argc, char** argv) {
  platform::ReturnLargeBlocksToTheSystem();
  platform::CatchTerminationRequests();
  CGXApp& app = CGXApp::GetInstance();
  if (app.IsAnotherInstanceRunning()) return 0;

  // Neither we nor the updater can show anything: say so before handing over.
  if (!platform::CanOpenWindows()) {
    platform::WriteDebugLineUtf8(platform::NoDisplayMessage("hallclient"));
    CGXApp::DestroyInstance();
    return 1;
  }
  const std::u16string commandLine = platform::CommandLineAfterProgram(argc, argv);
  if (core::ShouldStartUpdater(commandLine)) {
    // The updater brings the installation up to date and starts us again with "-n".
    if (!core::StartUpdater()) {
      std::unique_ptr<QApplication> ui;
      if (!platform::IsUnattended()) {
        ui = MakeUiApplication(argv[0]);
        // A stop request closes the box: nothing else runs yet.
        platform::OnTerminationRequest([] { platform::EndModalDialogsForStop(); });
      }
      core::ShowUpdaterDamagedBox();
    }
    CGXApp::DestroyInstance();
    return 0;
  }
  core::ReplaceUpdater();
  WarnIfFolderReadOnly();

  // The login dialog's banner is the one web page a client run shows.
  const QString banner = QString::fromStdU16String(ReadProgramIniText(u"local.ini", u"URL", u"Http", 200));
  std::unique_ptr<QApplication> ui = MakeUiApplication(argv[0], banner);
  // The sound list lives until the services are gone (after DestroyInstance).
  SoundManager sounds(app.GetOptions());
  InstallServices(sounds);
  // A stop request from outside ends the run in order, whatever dialog is open.
  platform::OnTerminationRequest([] { CGXApp::GetInstance().RequestStop(); });
  if (app.InitRuntime()) {
    if (app.RunLoginPhase(commandLine, core::SHOW_NORMAL) && app.loginOk == 1) {
      app.RunMainPhase();
      app.Shutdown();
    }
  }
  CGXApp::DestroyInstance();
  return 0;
}
