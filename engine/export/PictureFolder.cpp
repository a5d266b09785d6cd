// Numbered PNG pictures, and the temporary places every sink writes into first.

#include "engine/export/FrameSink.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace exporting {

namespace fs = std::filesystem;

namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

// Eight characters drawn from the 36 letters and digits; subtracting one from the size leaves out
// the terminating NUL.
std::string RandomSuffix() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string s;
    for (int i = 0; i < 8; ++i)
        s += kLetters[random() % (sizeof kLetters - 1)];
    return s;
}

} // namespace

TemporaryPlace::~TemporaryPlace() {
    // Only an uncommitted place is removed. Errors are ignored because a destructor cannot report
    // them.
    if (path_.empty() || committed_)
        return;
    std::error_code ignored;
    // A folder may already hold pictures, so it is removed with everything in it.
    if (folder_)
        fs::remove_all(path_, ignored);
    else
        fs::remove(path_, ignored);
}

bool TemporaryPlace::Create(const std::string& target, bool folder, std::string& error) {
    fs::path t(target);
    if (!t.has_filename())
        t = t.parent_path(); // "DIR/" names the folder DIR
    if (t.empty() || !t.has_filename()) {
        error = "no name to write to";
        return false;
    }
    // A bare name such as "movie.mp4" has no parent part, so it is placed in the current
    // directory.
    fs::path parent = t.parent_path().empty() ? fs::path(".") : t.parent_path();
    std::error_code ec;
    if (!fs::is_directory(parent, ec)) {
        error = "the folder " + parent.string() + " does not exist";
        return false;
    }
    // A folder target may already exist but must be a folder; a file target may exist as a file,
    // which Commit replaces, but must not be a folder.
    if (folder ? (fs::exists(t, ec) && !fs::is_directory(t, ec)) : fs::is_directory(t, ec)) {
        error = t.string() + (folder ? " is a file, not a folder" : " is a folder");
        return false;
    }
    target_ = t.string();
    folder_ = folder;
    // Hidden beside the target, so that the rename at the end stays on one file system.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = ".";
        // For "movie.mp4" this gives ".movie.mp4.part-" plus the suffix, a hidden name in the same
        // folder.
        name.append(t.filename().string()).append(".part-").append(RandomSuffix());
        const std::string candidate = (parent / name).string();
        if (folder) {
            if (::mkdir(candidate.c_str(), 0777) == 0) {
                path_ = candidate;
                return true;
            }
        } else {
            // O_EXCL makes open fail with EEXIST when the name is taken, so a name is claimed only
            // if this call created it; mkdir above fails the same way.
            int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
                path_ = candidate;
                return true;
            }
        }
        // Only a name clash is worth another try; any other error, such as a missing permission,
        // will not change.
        if (errno != EEXIST) {
            error = "cannot write in " + parent.string() + ": " + Reason(errno);
            return false;
        }
    }
    error = "cannot find a free temporary name in " + parent.string();
    return false;
}

bool TemporaryPlace::Commit(std::string& error) {
    std::error_code ec;
    // When the target folder exists, each picture is moved into it, replacing a picture of the
    // same name. Then the emptied temporary folder is removed.
    if (folder_ && fs::is_directory(target_, ec)) {
        for (const auto& entry : fs::directory_iterator(path_, ec)) {
            fs::rename(entry.path(), fs::path(target_) / entry.path().filename(), ec);
            if (ec) {
                error = "cannot move the pictures into " + target_ + ": " + ec.message();
                return false;
            }
        }
        fs::remove(path_, ec);
        committed_ = true;
        return true;
    }
    // Otherwise the temporary file or folder is renamed as the target. Because both lie in the
    // same folder, this stays on one file system.
    if (std::rename(path_.c_str(), target_.c_str()) != 0) {
        error = "cannot write " + target_ + ": " + Reason(errno);
        return false;
    }
    committed_ = true;
    return true;
}

namespace {

class PictureFolder final : public FrameSink {
public:
    bool Open(const std::string& path, std::string& error) {
        return place_.Create(path, true, error);
    }
    bool WriteFrame(const QImage& picture, std::string& error) override {
        // The counter goes up before the name is built, so the first picture is 000001.png. The
        // number is padded to six digits and grows longer past 999999.
        ++count_;
        const QString name = QString::fromStdString(place_.Path()) +
                             QStringLiteral("/%1.png").arg(count_, 6, 10, QChar('0'));
        // The stage is opaque: no alpha channel in the files.
        if (!picture.convertToFormat(QImage::Format_RGB32).save(name, "PNG")) {
            error = "cannot write the picture " + name.toStdString() + " (is the disk full?)";
            return false;
        }
        return true;
    }
    // Pictures carry no sound, so the samples are dropped and the call always succeeds.
    bool WriteSound(const int16_t*, size_t, std::string&) override { return true; }
    bool Finish(std::string& error) override { return place_.Commit(error); }
    std::string Codecs() const override { return "png"; }

private:
    TemporaryPlace place_;
    int count_ = 0;
};

} // namespace

std::unique_ptr<FrameSink> OpenPictureFolder(const std::string& path, std::string& error) {
    auto sink = std::make_unique<PictureFolder>();
    // When Create fails, error is already set and no folder was made.
    if (!sink->Open(path, error))
        return nullptr;
    return sink;
}

} // namespace exporting
