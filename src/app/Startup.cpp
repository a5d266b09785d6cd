#include "app/Startup.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/SingleInstance.h"
#include "app/StrUtils.h"
#include "i18n/LoadLang.h"
#include "media/ScreenSaver.h"
#include "options/FileAssoc.h"
#include "platform/Folders.h"
#include "player/PlayerDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>

#include <cstdio>
#include <memory>

namespace {

// Exceptions that escape an event handler are shown in the error box; the program goes on.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            QMessageBox::critical(activeWindow(), AppState().ApplicationTitle,
                                  QString::fromUtf8(e.what()));
        }
        return false;
    }
};

// The installer words: the ".ztr" and ".swf" associations of the user, without a window. Only
// a settings file that refuses "PrevAssoc" is reported, with exit code 1.
int RunInstallerWord(const QString& word, const QString& executable, int argc, char** argv) {
    const TFileTypeContext context = TFileTypeContext::ForPlayer(executable);
    try {
        if (word == QLatin1String("REGL"))
            RegisterPlaylistType(context);
        else if (word == QLatin1String("REG"))
            RegisterMovieType(context, *SettingsFile());
        else
            RestoreMovieType(context, *SettingsFile());
    } catch (const EIniFileError& e) {
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
            fprintf(stderr, "%s\n", qPrintable(e.Message()));
        } else {
            QApplication app(argc, argv);
            QMessageBox::critical(nullptr, AppState().ApplicationTitle, e.Message());
        }
        return 1;
    }
    return 0;
}

void Restart(const QString& executable) {
    const QString param = AppState().RestartParam;
    // One argument, blanks and all: no shell or quoting is involved.
    QProcess::startDetached(executable, param.isEmpty() ? QStringList() : QStringList{param});
}

} // namespace

QString ExecutablePath(const char* argv0) {
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    const QString given = QString::fromLocal8Bit(argv0 ? argv0 : "");
    // argv[0] with a folder names the file as it was started, e.g. a link named ztr.scr.
    if (given.contains(QLatin1Char('/')) && QFileInfo::exists(given))
        return QFileInfo(given).absoluteFilePath();
    return exe;
}

int RunPlayer(int argc, char** argv) {
    QStringList params;
    for (int i = 1; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    SetCommandLineParams(params);
    const QString executable = ExecutablePath(argc > 0 ? argv[0] : nullptr);
    AppState().ExecutableFile = executable;

    // 1. The settings file, first of all.
    const QString settingsPath = SettingsFilePath(executable);
    // On a read-only install the settings live in the user's configuration folder, which
    // may not exist yet.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    SetSettingsFile(std::make_unique<TIniFile>(settingsPath));
    AppState().ApplicationTitle = QString::fromLatin1(ApplicationName);
    AppState().ExecutablePath = executable;

    // 2. Installer words, alone on the command line.
    if (params.size() == 1) {
        for (const char* word : {"REGL", "REG", "UNREG"}) {
            if (params[0].compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
                const int code =
                    RunInstallerWord(QString::fromLatin1(word), executable, argc, argv);
                SetSettingsFile(nullptr);
                return code;
            }
        }
    }

    // 3. Screen-saver roles of a ".scr" copy.
    AppState().ScreenSaverFile =
        QFileInfo(executable).suffix().compare(QLatin1String("scr"), Qt::CaseInsensitive) == 0;
    if (AppState().ScreenSaverFile && FindCmdLineSwitch(QStringLiteral("p"), SwitchChars(), true)) {
        const int code = RunScreenSaverPreview(params);
        SetSettingsFile(nullptr);
        return code;
    }

    // Files named relative to the folder the player was started in are kept as absolute
    // paths: a running player that takes them over, a saved playlist and the recent list
    // must find them from anywhere.
    for (QString& param : params) {
        if (!param.isEmpty() && !IsSwitchParam(param, SwitchChars()))
            param = AbsoluteCleanPath(param);
    }
    SetCommandLineParams(params);

    TApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zentrope"));
    QApplication::setApplicationVersion(QString::fromLatin1(VersionText));
    // The desktop matches the windows to the installed entry and its icon.
    QApplication::setDesktopFileName(QStringLiteral("zentrope"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/zentrope-256.png")));
    // Qt strips its own options from argv; the parameters were taken before.
    SetCommandLineParams(params);
    TIniFile& ini = *SettingsFile();

    // 4. Single instance.
    AppState().OpenInNewPlayer = ReadSettingBool(ini, TSetting::OpenInNewPlayer);
    std::unique_ptr<TSingleInstance> instance;
    if (!AppState().OpenInNewPlayer) {
        instance = std::make_unique<TSingleInstance>(executable);
        if (auto running = instance->FindRunningInstance()) {
            // Paths go over whole: the running player has another working folder.
            QStringList handed;
            for (const QString& p : params)
                handed << (p.isEmpty() || IsSwitchParam(p, SwitchChars()) ? p : AbsoluteCleanPath(p));
            TSingleInstance::HandOffToInstance(*running, handed);
            SetSettingsFile(nullptr);
            return 0;
        }
    }

    // 5. Language: chosen from the locale on the first run only.
    AppState().LangFile = ReadSettingString(ini, TSetting::LangFile);
    if (AppState().LangFile.isEmpty() &&
        !ini.ValueExists(QString::fromLatin1(SettingDef(TSetting::LangFile).section),
                         QString::fromLatin1(SettingDef(TSetting::LangFile).key))) {
        AppState().LangFile = FindLanguageForLocale(LanguageFolder());
        try {
            WriteSetting(ini, TSetting::LangFile, AppState().LangFile);
        } catch (const EIniFileError&) {
            // A read-only install simply does not remember the choice.
        }
    }
    // Every window is then built in that language; a missing file leaves English in force.
    LoadLanguage(AppState().LangFile);

    // 6. The main window and its message loop.
    int code = 0;
    {
        auto form = std::make_unique<TPlayerForm>();
        if (form->PluginMissing()) {
            form.reset();
            SetSettingsFile(nullptr);
            return 0;
        }
        if (instance) {
            QObject::connect(instance.get(), &TSingleInstance::RestoreRequested, form.get(),
                             &TPlayerForm::InstanceRestore);
            QObject::connect(instance.get(), &TSingleInstance::ParamsReceived, form.get(),
                             &TPlayerForm::InstanceParams);
        }
        form->show();
        code = app.exec();
    }
    // Process end: the window is gone (its temporary folder with it); the settings file
    // closes last and the marker is released; then the restart, so the new process finds no
    // running player.
    SetSettingsFile(nullptr);
    instance.reset();
    if (AppState().RestartRequest)
        Restart(executable);
    return code;
}
