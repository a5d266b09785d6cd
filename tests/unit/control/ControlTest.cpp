// The movie control as the player sees it: loaded from the built plugin through its factory,
// driven only through the contract.

#include "src/app/ShockwaveFlash.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <set>
#include <tuple>

namespace {

// Builds a 40 x 30 movie that sets the background and then shows the given number of empty frames;
// the header's frame count matches, so TotalFrames should read frames.
swftest::Bytes FramesMovie(int frames, double rate, swftest::Color background = {255, 0, 0}) {
    std::vector<swftest::Bytes> tags{swftest::SetBackgroundColor(background)};
    for (int i = 0; i < frames; ++i)
        tags.push_back(swftest::ShowFrame());
    return swftest::Movie(
        {.width = 40, .height = 30, .frameRate = rate, .frameCount = uint16_t(frames)}, tags);
}

// Each test loads the plugin afresh and gets an 80 x 60 control from its factory. The ready-state
// and progress callbacks append to vectors, so tests can check the whole sequence and not just the
// last value.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        loader_ = std::make_unique<QPluginLoader>(ZT_BUILD_DIR "/plugins/libzentrope-swf.so");
        // qobject_cast yields null when loading fails or the root object is not the factory; the
        // assertion then prints the loader's error.
        factory_ = qobject_cast<TFlashControlFactory*>(loader_->instance());
        ASSERT_NE(factory_, nullptr) << loader_->errorString().toStdString();
        // No parent is given, so the unique_ptr alone owns the control.
        control_.reset(factory_->CreateControl(nullptr));
        control_->resize(80, 60);
        control_->OnReadyStateChange = [this](int s) { states_.push_back(s); };
        control_->OnProgress = [this](int p) { progress_.push_back(p); };
        ASSERT_TRUE(dir_.isValid());
    }
    // Destroys the control first, while the loader and the vectors its callbacks write into are
    // still alive.
    void TearDown() override { control_.reset(); }

    QString Write(const QString& name, const QByteArray& data) {
        QString path = dir_.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }
    QString WriteMovie(const swftest::Bytes& movie) {
        return Write("movie.swf", QByteArray(reinterpret_cast<const char*>(movie.data()),
                                             qsizetype(movie.size())));
    }
    // 4 is the last of the ready states 0 to 4 that a local movie reports.
    bool WaitLoaded() {
        return QTest::qWaitFor([this] { return control_->ReadyState() == 4; }, 10000);
    }
    QRgb Centre() {
        QImage p = control_->CurrentPicture();
        // Masks off alpha so the pixel compares equal to plain 0xRRGGBB constants.
        return p.pixel(p.width() / 2, p.height() / 2) & 0xFFFFFF;
    }

    std::unique_ptr<QPluginLoader> loader_;
    TFlashControlFactory* factory_ = nullptr;
    std::unique_ptr<TShockwaveFlash> control_;
    std::vector<int> states_, progress_;
    QTemporaryDir dir_;
};

TEST_F(ControlTest, FactoryDescribesItselfInCodeAndMetadata) {
    EXPECT_EQ(factory_->Description(), "Zentrope SWF engine");
    EXPECT_EQ(factory_->Version(), "1.5");
    QJsonObject meta = loader_->metaData().value("MetaData").toObject();
    EXPECT_EQ(meta.value("Description").toString(), "Zentrope SWF engine");
    EXPECT_EQ(meta.value("Version").toString(), "1.5");
}

TEST_F(ControlTest, AnythingButAMovieReadsFrameMinusOne) {
    // Plain text, an empty file, a bare three-byte signature and a PNG header must not count as a
    // movie: each must read frame -1 and no frames.
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"text.swf", "this is not a movie, only text"},
        {"empty.swf", ""},
        {"short.swf", "FWS"},
        {"image.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
    };
    for (const auto& [name, data] : cases) {
        control_->SetMovie(Write(name, data));
        EXPECT_EQ(control_->FrameNum(), -1) << name;
        EXPECT_EQ(control_->TotalFrames(), 0) << name;
    }
    // A missing file and a directory are refused the same way.
    for (const QString& path : {dir_.filePath("missing.swf"), dir_.path()}) {
        control_->SetMovie(path);
        EXPECT_EQ(control_->FrameNum(), -1) << path.toStdString();
    }
    QTest::qWait(50);
    // After a short wait, none of them may have reported ready state 4.
    EXPECT_EQ(std::count(states_.begin(), states_.end(), 4), 0);
    // A real movie afterwards loads normally.
    control_->SetMovie(WriteMovie(FramesMovie(3, 12)));
    // A local movie reads frame 0 straight after SetMovie, before any waiting.
    EXPECT_EQ(control_->FrameNum(), 0);
    // The file URL form of the same path loads the same movie.
    control_->SetMovie(QUrl::fromLocalFile(dir_.filePath("movie.swf")).toString());
    EXPECT_EQ(control_->FrameNum(), 0);
    EXPECT_EQ(control_->TotalFrames(), 3);
}

TEST_F(ControlTest, LocalMovieReportsEveryReadyStateAndItsFrames) {
    QString path = WriteMovie(FramesMovie(7, 12));
    control_->SetMovie(path);
    EXPECT_EQ(control_->Movie(), path);
    EXPECT_EQ(control_->FrameNum(), 0);
    ASSERT_TRUE(WaitLoaded());
    // Each ready state comes once and in order.
    EXPECT_EQ(states_, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(control_->TotalFrames(), 7);
    // A loaded movie starts playing without a call to Play.
    EXPECT_TRUE(control_->Playing());
}

TEST_F(ControlTest, DamagedMovieStillLoadsWhatItHolds) {
    swftest::Bytes movie = FramesMovie(6, 12);
    movie.resize(movie.size() - 5); // the last frames and the End tag are gone
    control_->SetMovie(WriteMovie(movie));
    ASSERT_TRUE(WaitLoaded());
    EXPECT_GE(control_->TotalFrames(), 1);
    EXPECT_EQ(control_->FrameNum(), 0);
    // The background tag is at the front, so the centre still shows red.
    EXPECT_EQ(Centre(), 0xFF0000u);
}

TEST_F(ControlTest, SettingFrameNumJumpsAndStaysStopped) {
    control_->SetMovie(WriteMovie(FramesMovie(20, 60)));
    ASSERT_TRUE(WaitLoaded());
    // SetFrameNum jumps and stops; at 60 fps, the 150 ms wait would otherwise move about nine
    // frames.
    control_->SetFrameNum(12);
    EXPECT_EQ(control_->FrameNum(), 12);
    EXPECT_FALSE(control_->Playing());
    QTest::qWait(150);
    EXPECT_EQ(control_->FrameNum(), 12);
    control_->SetFrameNum(500); // beyond the end: the last frame
    // Frames count from 0, so the last of 20 is 19.
    EXPECT_EQ(control_->FrameNum(), 19);
    control_->Play();
    EXPECT_TRUE(control_->Playing());
}

TEST_F(ControlTest, PlayAdvancesOnTheTimerAndStopHolds) {
    // At 50 fps, five frames take about 100 ms, well inside the 5 s limit; the 100 ms hold after
    // Stop would pass about five more if playback went on.
    control_->SetMovie(WriteMovie(FramesMovie(1000, 50)));
    ASSERT_TRUE(WaitLoaded());
    control_->SetFrameNum(0);
    control_->Play();
    EXPECT_TRUE(QTest::qWaitFor([this] { return control_->FrameNum() >= 5; }, 5000));
    control_->Stop();
    int held = control_->FrameNum();
    QTest::qWait(100);
    EXPECT_EQ(control_->FrameNum(), held);
}

TEST_F(ControlTest, LoopDecidesWhatHappensAtTheEnd) {
    control_->SetMovie(WriteMovie(FramesMovie(4, 60)));
    ASSERT_TRUE(WaitLoaded());
    control_->SetLoop(false);
    EXPECT_FALSE(control_->Loop());
    control_->Play();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !control_->Playing(); }, 5000));
    // Without looping, play ends on the last frame, index 3 of 4, and Playing turns false.
    EXPECT_EQ(control_->FrameNum(), 3);

    control_->SetLoop(true);
    control_->SetFrameNum(0);
    control_->Play();
    // Looping: the frame number comes round to a smaller one while still playing.
    int previous = 0;
    // The predicate keeps the last frame it saw in previous; a lower reading means the timeline
    // went from 3 back to an earlier frame, which happens about every 67 ms at 60 fps.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            int f = control_->FrameNum();
            bool wrapped = f < previous;
            previous = f;
            return wrapped;
        },
        5000));
    EXPECT_TRUE(control_->Playing());
}

TEST_F(ControlTest, SpritesPlayOnWhileTheMainTimelineIsStopped) {
    // The main timeline stops itself on its first frame; the sprite on it flips between
    // a red and a blue square every frame.
    swftest::ShapeBuilder red(1), blue(1);
    // 800 x 600 twips, at 20 per pixel, cover the whole 40 x 30 stage, so the centre pixel shows
    // whichever square is current.
    red.Fill({255, 0, 0}).Rectangle(0, 0, 800, 600);
    blue.Fill({0, 0, 255}).Rectangle(0, 0, 800, 600);
    swftest::Bytes movie = swftest::Movie(
        {.width = 40, .height = 30, .frameRate = 30, .frameCount = 2},
        {red.Tag(1, 0, 800, 0, 600), blue.Tag(2, 0, 800, 0, 600),
         swftest::DefineSprite(3, 2,
                               {swftest::PlaceObject2({.depth = 1, .characterId = 1}),
                                swftest::ShowFrame(), swftest::RemoveObject2(1),
                                swftest::PlaceObject2({.depth = 1, .characterId = 2}),
                                swftest::ShowFrame()}),
         swftest::PlaceObject2({.depth = 1, .characterId = 3}), swftest::DoAction({0x07}),
         swftest::ShowFrame(), swftest::ShowFrame()});
    control_->SetMovie(WriteMovie(movie));
    ASSERT_TRUE(WaitLoaded());
    EXPECT_FALSE(control_->Playing());
    std::set<QRgb> seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen.insert(Centre());
            return seen.count(0xFF0000) && seen.count(0x0000FF);
        },
        5000));
    // Seeing both colours while FrameNum stays 0 shows the sprite advanced on its own.
    EXPECT_EQ(control_->FrameNum(), 0);
}

// target.method(args...) in action bytes, its result dropped.
swftest::Bytes Call(const std::string& target, const std::string& method,
                    const std::vector<int32_t>& args) {
    swftest::Bytes out;
    // A push record is the code byte, then the 16-bit items length with its low byte first, then
    // the items.
    auto push = [&out](const swftest::Bytes& items) { // ActionPush
        for (uint8_t b : {uint8_t(0x96), uint8_t(items.size()), uint8_t(items.size() >> 8)})
            out.push_back(b);
        for (uint8_t b : items)
            out.push_back(b);
    };
    // Each integer item is a type byte followed by the value's four bytes, lowest first.
    auto integer = [](swftest::Bytes& to, int32_t v) {
        to.push_back(7);
        for (int i = 0; i < 4; ++i)
            to.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    // Each string item is a type byte, the characters and a terminating zero.
    auto string = [](swftest::Bytes& to, const std::string& v) {
        to.push_back(0);
        for (char c : v)
            to.push_back(uint8_t(c));
        to.push_back(0);
    };
    swftest::Bytes items;
    // Arguments go in last to first, then their count, then the target name. The target is then on
    // top for GetVariable, and the first argument lies just under the count.
    for (auto a = args.rbegin(); a != args.rend(); ++a)
        integer(items, *a);
    integer(items, int32_t(args.size()));
    string(items, target);
    push(items);
    out.push_back(0x1C); // GetVariable
    items.clear();
    string(items, method);
    push(items);
    out.push_back(0x52); // CallMethod
    out.push_back(0x17); // Pop
    return out;
}

TEST_F(ControlTest, WhatScriptsDrawIsShownFrameByFrame) {
    // Nothing but the drawing changes: each frame clears an empty clip and fills the stage
    // in it anew.
    auto fill = [](int32_t rgb) {
        // beginFill gets the colour and 100 for alpha, and the four lines trace the outline of the
        // 40 x 30 stage.
        swftest::Bytes a = Call("c", "clear", {});
        for (const auto& part :
             {Call("c", "beginFill", {rgb, 100}), Call("c", "moveTo", {0, 0}),
              Call("c", "lineTo", {40, 0}), Call("c", "lineTo", {40, 30}),
              Call("c", "lineTo", {0, 30}), Call("c", "endFill", {})})
            a.insert(a.end(), part.begin(), part.end());
        return swftest::DoAction(a);
    };
    // The placed sprite named c gives the scripts a target. Frame one fills red and frame two
    // fills blue, so seeing both proves the drawing is redone each frame.
    control_->SetMovie(WriteMovie(swftest::Movie(
        {.width = 40, .height = 30, .frameRate = 30, .frameCount = 2},
        {swftest::DefineSprite(1, 1, {swftest::ShowFrame()}),
         swftest::PlaceObject2({.depth = 1, .characterId = 1, .name = "c"}), fill(0xFF0000),
         swftest::ShowFrame(), fill(0x0000FF), swftest::ShowFrame()})));
    ASSERT_TRUE(WaitLoaded());
    std::set<QRgb> seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            seen.insert(Centre());
            return seen.count(0xFF0000) && seen.count(0x0000FF);
        },
        5000))
        << "colours seen: " << seen.size() << " first " << std::hex << *seen.begin();
}

// Serves one response per connection: the movie in pieces, or a 404.
class MovieServer : public QTcpServer {
public:
    // A status other than 200 sends a short fixed body instead of the movie.
    explicit MovieServer(QByteArray body, int status = 200)
        : body_(std::move(body)), status_(status) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one signal can stand for several.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    // Answers only once a read holds the blank line that ends the request headers;
                    // the sent property stops a later readyRead on the same socket from answering
                    // again.
                    if (!s->readAll().contains("\r\n\r\n") || s->property("sent").toBool())
                        return;
                    s->setProperty("sent", true);
                    Respond(s);
                });
                // Each socket deletes itself once the client goes away.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }

private:
    void Respond(QTcpSocket* s) {
        // Any status other than 200 is labelled Not Found in the status line.
        QByteArray body = status_ == 200 ? body_ : QByteArray("not here");
        s->write("HTTP/1.1 " + QByteArray::number(status_) +
                 (status_ == 200 ? " OK" : " Not Found") +
                 "\r\nContent-Type: application/x-shockwave-flash\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n");
        // In pieces with pauses, so that progress is reported along the way.
        const int pieces = 4;
        for (int i = 0; i < pieces; ++i) {
            // Piece i covers size*i/4 up to size*(i+1)/4, so a 100-byte body splits at 0, 25, 50,
            // 75 and 100 with no gap or overlap.
            qsizetype from = body.size() * i / pieces, to = body.size() * (i + 1) / pieces;
            // The socket is each timer's context, so pending pieces are dropped if the socket is
            // deleted first.
            QTimer::singleShot(30 * i, s, [s, part = body.mid(from, to - from)] {
                s->write(part);
                s->flush();
            });
        }
        // Closing at 120 ms comes after the last piece, which is sent at 90 ms.
        QTimer::singleShot(30 * pieces, s, [s] { s->disconnectFromHost(); });
    }
    QByteArray body_;
    int status_;
};

TEST_F(ControlTest, WebAddressDownloadsWithProgressThenLoads) {
    std::vector<swftest::Bytes> tags{swftest::SetBackgroundColor({0, 0, 255})};
    // A large body so that the download arrives in several reads.
    swftest::Bytes padding(200000, 0);
    tags.push_back(swftest::Tag(77, padding)); // Metadata
    for (int i = 0; i < 9; ++i)
        tags.push_back(swftest::ShowFrame());
    // Only the frame count is given; width, height and rate are left to the builder.
    swftest::Bytes movie = swftest::Movie({.frameCount = 9}, tags);
    MovieServer server(
        QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size())));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));

    QString url = QString("http://127.0.0.1:%1/movie.swf").arg(server.serverPort());
    control_->SetMovie(url);
    ASSERT_TRUE(WaitLoaded());
    EXPECT_EQ(control_->TotalFrames(), 9);
    EXPECT_EQ(control_->FrameNum() >= 0, true);
    // Progress must start at 0 or more, never go down, end at 100 and arrive more than once.
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress_.begin(), progress_.end()));
    EXPECT_GE(progress_.front(), 0);
    EXPECT_GT(progress_.size(), 1u);
    // The centre shows the movie's blue background, so the downloaded bytes were really used.
    EXPECT_EQ(Centre(), 0x0000FFu);
}

TEST_F(ControlTest, WebAddressThatFailsIsNoMovie) {
    MovieServer server("", 404);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The upper-case scheme is still taken as a web address; the 404 leaves the control at frame
    // -1 and never at ready state 4.
    control_->SetMovie(QString("HTTP://127.0.0.1:%1/gone.swf").arg(server.serverPort()));
    EXPECT_TRUE(QTest::qWaitFor([this] { return control_->FrameNum() == -1; }, 10000));
    EXPECT_EQ(std::count(states_.begin(), states_.end(), 4), 0);
}

TEST_F(ControlTest, QualityReadsBackInItsOwnSpelling) {
    // Names match in any case and read back capitalised, with autolow mapping to Low and Best to
    // High. The unknown sharp keeps the previous value, which here is High from Best.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Low", "Low"},     {"MEDIUM", "Medium"}, {"high", "High"},
        {"autolow", "Low"}, {"Best", "High"},     {"sharp", "High"}, // unknown: unchanged
    };
    for (const auto& [given, read] : cases) {
        control_->SetQuality2(given);
        EXPECT_EQ(control_->Quality2(), read) << given.toStdString();
    }
}

TEST_F(ControlTest, BackgroundOverrideAndReturnToTheMoviesOwn) {
    control_->SetMovie(WriteMovie(FramesMovie(2, 12, {255, 0, 0})));
    ASSERT_TRUE(WaitLoaded());
    // -1 means no override, so the movie's own background shows.
    EXPECT_EQ(control_->BackgroundColor(), -1);
    EXPECT_EQ(Centre(), 0xFF0000u);

    control_->SetBGColor("#00FF00");
    EXPECT_EQ(control_->BackgroundColor(), 0x00FF00);
    EXPECT_EQ(Centre(), 0x00FF00u);
    // An empty string clears the override, and BGColor then reads back empty.
    control_->SetBGColor("");
    EXPECT_EQ(control_->BackgroundColor(), -1);
    EXPECT_EQ(control_->BGColor(), "");
    EXPECT_EQ(Centre(), 0xFF0000u);

    control_->SetBackgroundColor(0x123456);
    EXPECT_EQ(control_->BGColor(), "#123456");
    EXPECT_EQ(Centre(), 0x123456u);
    control_->SetBGColor("nonsense"); // ignored
    EXPECT_EQ(control_->BackgroundColor(), 0x123456);
    // -1 drops the override and the movie's red returns.
    control_->SetBackgroundColor(-1);
    EXPECT_EQ(Centre(), 0xFF0000u);
}

// A 40x40 stage on red with a blue square from 10 to 30, in a 120x80 control.
class ViewTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        swftest::ShapeBuilder square(1);
        square.Fill({0, 0, 255}).Rectangle(200, 200, 400, 400);
        control_->SetMovie(WriteMovie(swftest::Movie(
            {.width = 40, .height = 40, .frameCount = 1},
            {swftest::SetBackgroundColor({255, 0, 0}), square.Tag(1, 200, 600, 200, 600),
             swftest::PlaceObject2({.depth = 1, .characterId = 1}), swftest::ShowFrame()})));
        ASSERT_TRUE(WaitLoaded());
        // Activating in place after the resize, as the picture-size test also does, brings
        // CurrentPicture to 120 x 80.
        control_->resize(120, 80);
        control_->ActivateInPlace();
    }
    std::string Probe(const std::vector<QPoint>& points) {
        QImage p = control_->CurrentPicture();
        std::string out;
        for (QPoint pt : points) {
            QRgb c = p.pixel(pt) & 0xFFFFFF;
            // Each probe becomes B for blue, R for red and ? for anything else.
            out += c == 0x0000FF ? 'B' : c == 0xFF0000 ? 'R' : '?';
        }
        return out;
    }
    // With show all, the 40 x 40 stage becomes 80 x 80 at x 20 to 100. The square lies at 40 to 80
    // across and 20 to 60 down, which gives B R R B R; outside the stage, red also shows.
    const std::vector<QPoint> probes_ = {{45, 25}, {35, 40}, {60, 15}, {60, 40}, {10, 40}};
};

TEST_F(ViewTest, ScaleModesPlaceTheStage) {
    // No border scales by 3 and crops 20 pixels top and bottom, putting the square at 30 to 90
    // across and 10 to 70 down. No scale keeps 40 x 40 at x 40 to 80, so only (60, 40) falls in
    // the square at 50 to 70, 30 to 50.
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "BRRBR"}, // show all: scaled 2x, centred
        {1, "BBBBR"}, // no border: scaled 3x, cropped top and bottom
        {2, "BBRBR"}, // exact fit: 3x wide, 2x high
        {3, "RRRBR"}, // no scale: 1x, centred
    };
    for (const auto& [mode, expected] : cases) {
        control_->SetScaleMode(mode);
        EXPECT_EQ(control_->ScaleMode(), mode);
        EXPECT_EQ(Probe(probes_), expected) << "scale mode " << mode;
    }
}

TEST_F(ViewTest, ZoomIsRelativeAndZeroResets) {
    // Each call multiplies the current zoom by 100/percent around the centre. 50 then 200 gives 2
    // x 0.5, back to 100 %, and 25 gives 4 x, a 160-pixel square.
    const std::vector<std::pair<int, std::string>> steps = {
        {50, "BBBBR"},  // 200 %: the square spans 20..100 across
        {200, "BRRBR"}, // back to 100 %
        {25, "BBBBB"},  // 400 %: it covers the whole control
        {0, "BRRBR"},   // reset
    };
    for (const auto& [percent, expected] : steps) {
        control_->Zoom(percent);
        EXPECT_EQ(Probe(probes_), expected) << "after Zoom(" << percent << ")";
    }
    // A new movie starts at 100 % again.
    control_->Zoom(25);
    // Reloading the same path resets the zoom even though Zoom(25) was just applied.
    control_->SetMovie(control_->Movie());
    ASSERT_TRUE(QTest::qWaitFor([this] { return control_->ReadyState() == 4; }, 10000));
    EXPECT_EQ(Probe(probes_), "BRRBR");
}

TEST_F(ControlTest, MouseEnteringIsReported) {
    int entered = 0;
    control_->OnMouseEnter = [&] { ++entered; };
    // All three positions are inside the control, and the event is sent directly, so no real
    // pointer is needed.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(control_.get(), &enter);
    EXPECT_EQ(entered, 1);
}

TEST_F(ControlTest, PictureFollowsTheControlsSize) {
    control_->SetMovie(WriteMovie(FramesMovie(1, 12)));
    ASSERT_TRUE(WaitLoaded());
    control_->resize(123, 45);
    control_->ActivateInPlace();
    // The picture takes the control's new size rather than the 80 x 60 it loaded at.
    EXPECT_EQ(control_->CurrentPicture().size(), QSize(123, 45));
}

// ---- What the movie's scripts ask of the host ------------------------------------------------

// ActionGetURL with its two strings.
swftest::Bytes GetUrlAction(const std::string& url, const std::string& target) {
    swftest::Writer w;
    w.U8(0x83);
    // The length is both string lengths plus 2, one byte for each string's terminator.
    w.U16(uint16_t(url.size() + target.size() + 2));
    w.String(url);
    w.String(target);
    return w.bytes;
}

swftest::Bytes Concat(std::initializer_list<swftest::Bytes> parts) {
    swftest::Bytes out;
    for (const swftest::Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// One frame per action list, each running its actions once.
swftest::Bytes ScriptMovie(const std::vector<swftest::Bytes>& frames, double rate = 12,
                           std::vector<swftest::Bytes> head = {}) {
    // Head tags, such as script limits, come before the first frame.
    std::vector<swftest::Bytes> tags = std::move(head);
    for (const swftest::Bytes& actions : frames) {
        tags.push_back(swftest::DoAction(actions));
        tags.push_back(swftest::ShowFrame());
    }
    return swftest::Movie({.width = 40, .height = 30, .frameRate = rate,
                           .frameCount = uint16_t(frames.size())},
                          tags);
}

class ScriptEventsTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // URL and target are joined with a space, so an empty target leaves a trailing space in
        // the recorded entry.
        control_->OnGetUrl = [this](const QString& url, const QString& target) {
            urls_.push_back(url + " " + target);
        };
        control_->OnFSCommand = [this](const QString& command, const QString& args) {
            commands_.push_back(command + " " + args);
        };
        control_->OnScriptError = [this](const QString& message) { errors_.push_back(message); };
    }
    std::vector<QString> urls_, commands_, errors_;
};

TEST_F(ScriptEventsTest, LocalMovieSendsOnlyAbsoluteWebAndMailAddresses) {
    // Only http, https and mailto addresses reach the host, with the scheme lower-cased as the
    // HTTPS case shows. Other schemes, bare paths, host-less http, an empty address and targets
    // that load a movie are dropped.
    const std::vector<std::tuple<std::string, std::string, QString>> cases = {
        {"http://example.com/page?a=1", "_blank", "http://example.com/page?a=1 _blank"},
        {"HTTPS://example.com/", "", "https://example.com/ "},
        {"mailto:someone@example.com", "", "mailto:someone@example.com "},
        {"javascript:alert(1)", "", ""},
        {"file:///etc/passwd", "", ""},
        {"FILE:/etc/passwd", "", ""},
        {"page.html", "", ""}, // a local path beside the movie
        {"/usr/bin/xterm", "", ""},
        {"www.example.com", "", ""},
        {"smb://host/share", "", ""},
        {"x-scheme-handler:run", "", ""},
        {"http:nohost", "", ""},
        {"http://example.com/other.swf", "_level1", ""}, // loads a movie, no browser
        {"", "_blank", ""},
    };
    for (const auto& [url, target, expected] : cases) {
        urls_.clear();
        // Each case loads a fresh one-frame movie, so every request is made anew.
        control_->SetMovie(
            WriteMovie(ScriptMovie({Concat({GetUrlAction(url, target), {0x07}})})));
        ASSERT_TRUE(WaitLoaded());
        // A short wait lets any late callback arrive before the check.
        QTest::qWait(20);
        std::vector<QString> want;
        if (!expected.isEmpty())
            want.push_back(expected);
        EXPECT_EQ(urls_, want) << url;
    }
}

TEST_F(ScriptEventsTest, WebMovieResolvesRelativeAddressesAgainstItsOwn) {
    swftest::Bytes movie = ScriptMovie(
        {Concat({GetUrlAction("next.html?x=1", "_self"), {0x07}})});
    MovieServer server(
        QByteArray(reinterpret_cast<const char*>(movie.data()), qsizetype(movie.size())));
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString base = QString("http://127.0.0.1:%1/dir/").arg(server.serverPort());
    control_->SetMovie(base + "movie.swf");
    ASSERT_TRUE(WaitLoaded());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !urls_.empty(); }, 2000));
    // next.html?x=1 is resolved against .../dir/movie.swf, replacing only the last path segment.
    EXPECT_EQ(urls_, std::vector<QString>{base + "next.html?x=1 _self"});
}

TEST_F(ScriptEventsTest, EveryFrameAskingOpensOnePageASecond) {
    control_->SetMovie(WriteMovie(ScriptMovie(
        {GetUrlAction("http://example.com/a", ""), GetUrlAction("http://example.com/b", "")},
        60)));
    ASSERT_TRUE(WaitLoaded());
    QTest::qWait(400); // about 24 requests
    // Only the first request within a second passes, so b, asked 1/60 s later, never arrives, nor
    // do any repeats.
    EXPECT_EQ(urls_, std::vector<QString>{"http://example.com/a "});
}

TEST_F(ScriptEventsTest, FsCommandsReachTheHost) {
    swftest::Bytes stop{0x07};
    control_->SetMovie(WriteMovie(
        ScriptMovie({Concat({GetUrlAction("FSCommand:fullscreen", "true"), stop})})));
    ASSERT_TRUE(WaitLoaded());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !commands_.empty(); }, 2000));
    // The FSCommand: prefix routes to OnFSCommand, with the rest as the command and the target as
    // its arguments, and OnGetUrl sees nothing.
    EXPECT_EQ(commands_, std::vector<QString>{"fullscreen true"});
    EXPECT_TRUE(urls_.empty());
}

TEST_F(ScriptEventsTest, StoppedScriptIsReportedAndTheMovieGoesOn) {
    // ScriptLimits: recursion 256, one second per tick.
    const swftest::Bytes limits = swftest::Tag(65, {0x00, 0x01, 0x01, 0x00});
    const swftest::Bytes loop{0x99, 0x02, 0x00, 0xFB, 0xFF}; // jumps to itself
    // function f() { f(); } f();
    const swftest::Bytes callF{0x96, 0x08, 0x00, 0x07, 0, 0, 0, 0, 0x00, 'f', 0, 0x3D, 0x17};
    const swftest::Bytes recursion = Concat(
        {{0x9B, 0x06, 0x00, 'f', 0, 0x00, 0x00, uint8_t(callF.size()), 0x00}, callF, callF});
    const std::vector<std::pair<swftest::Bytes, QString>> cases = {
        {loop, "running too long"},
        {recursion, "recursion"},
    };
    for (const auto& [actions, expected] : cases) {
        errors_.clear();
        // The faulty script runs only in the first frame; 29 empty frames follow at 30 fps, so the
        // movie has frames left to play after the script is stopped.
        std::vector<swftest::Bytes> frames{actions};
        frames.resize(30, swftest::Bytes{});
        control_->SetMovie(WriteMovie(ScriptMovie(frames, 30, {limits})));
        control_->SetLoop(false);
        ASSERT_TRUE(WaitLoaded());
        ASSERT_TRUE(QTest::qWaitFor([this] { return !errors_.empty(); }, 10000));
        // The message must name the cause: running too long for the loop and recursion for f
        // calling itself.
        EXPECT_TRUE(errors_.front().contains(expected)) << errors_.front().toStdString();
        // The control still answers and the movie still plays.
        EXPECT_TRUE(QTest::qWaitFor([this] { return control_->FrameNum() >= 5; }, 5000));
        // Seeking after the error still works and stops playback as usual.
        control_->SetFrameNum(2);
        EXPECT_EQ(control_->FrameNum(), 2);
        EXPECT_FALSE(control_->Playing());
    }
}

} // namespace

// The statistics overlay lies over the movie while shown, and the picture of the movie
// itself (snapshots) never carries it.
TEST_F(ControlTest, StatisticsOverlayShowsOverTheMovie) {
    // 320 x 200 leaves room for the overlay's box at (12, 12) over a white movie.
    control_->resize(320, 200);
    control_->SetMovie(WriteMovie(FramesMovie(1, 12, {255, 255, 255})));
    ASSERT_TRUE(WaitLoaded());
    EXPECT_FALSE(control_->StatisticsShown());
    const QPoint corner(12, 12); // inside the overlay's box
    // grab renders the widget as drawn on screen, overlay included, while CurrentPicture holds
    // only the movie.
    EXPECT_EQ(control_->grab().toImage().pixel(corner) & 0xFFFFFF, 0xFFFFFFu);
    control_->SetStatisticsShown(true);
    EXPECT_TRUE(control_->StatisticsShown());
    QTest::qWait(700); // the figures come up to date twice a second
    const QRgb shown = control_->grab().toImage().pixel(corner);
    // The overlay darkens that pixel, so its grey falls below 128.
    EXPECT_LT(qGray(shown), 128);
    EXPECT_EQ(control_->CurrentPicture().pixel(corner) & 0xFFFFFF, 0xFFFFFFu);
    control_->SetStatisticsShown(false);
    // Hiding the overlay brings the white back at once.
    EXPECT_EQ(control_->grab().toImage().pixel(corner) & 0xFFFFFF, 0xFFFFFFu);
}
