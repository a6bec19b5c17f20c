// player_manager_bench: time from PlayZavCode to the play list (the page answering at once, no
// pause) for ".zav" and ".zozu" containers of 1,000, 10,000 and 100,000 codes among 100 listed
// files. Prints the cold first code apart, then min/median/max of the others. A code without its
// play list counts as a failure. Goals (100,000-code ".zozu"): the first code within 20 ms, the
// others within 1 ms median. Exits non-zero when a row is invalid or a goal is missed.
//
//   player_manager_bench [--codes 1000,10000,100000] [--samples N]
#include "bench/BenchReport.h"
#include "content/MediaServerLibrary.h"
#include "player/TPlayerManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

const quint64 kZavPrefix = 1234567890;
const quint64 kZozuPrefix = 2222233333;

bool Generate(const QString& script, const QString& out, const QJsonObject& description, const QString& dir)
{
    const QString spec = dir + QStringLiteral("/spec.json");
    QFile file(spec);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(description).toJson(QJsonDocument::Compact)) < 0)
        return false;
    file.close();
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(TAVELO_SOURCE_PATH "/tests/fixtures/") + script,
                                                       out, QStringLiteral("--description"), spec});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// Codes 1..n of one ".zav" file, each with a clip of 32 bytes (no page codes: suffixes % 100 == 0
// are skipped, so n codes span a little more).
QJsonObject ZavOf(int codes)
{
    QJsonArray media;
    int suffix = 0;
    for (int made = 0; made < codes;) {
        ++suffix;
        if (suffix % 100 == 0)
            continue;
        media.append(QJsonObject{
            {QStringLiteral("suffix"), suffix},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("size"), 32}, {QStringLiteral("seed"), suffix}}}});
        ++made;
    }
    return QJsonObject{{QStringLiteral("prefix"), double(kZavPrefix)},
                       {QStringLiteral("service_code"), QStringLiteral("000000")},
                       {QStringLiteral("suffix_length"), 5},
                       {QStringLiteral("index_item_type"), 1},
                       {QStringLiteral("suffix_min"), 1},
                       {QStringLiteral("suffix_max"), suffix},
                       {QStringLiteral("guid"), QStringLiteral("d2d3d4d5d6d7d8d9dadbdcdddedfe0e1")},
                       {QStringLiteral("media"), media}};
}

// n links over 100 resources of one ".zozu" file.
QJsonObject ZozuOf(int codes)
{
    QJsonArray resources;
    for (int i = 0; i < 100; ++i)
        resources.append(QJsonObject{
            {QStringLiteral("UUID"), QStringLiteral("r%1").arg(i)},
            {QStringLiteral("Description"), QStringLiteral("d")},
            {QStringLiteral("type"), QStringLiteral("audio")},
            {QStringLiteral("Format"), QStringLiteral("mp3")},
            {QStringLiteral("Path"), QStringLiteral("audio/r%1.mp3").arg(i)},
            {QStringLiteral("data"), QJsonObject{{QStringLiteral("size"), 32}, {QStringLiteral("seed"), i}}}});
    QJsonArray links;
    int suffix = 0;
    for (int made = 0; made < codes;) {
        ++suffix;
        if (suffix % 100 == 0)
            continue;
        links.append(QJsonObject{
            {QStringLiteral("type"), QStringLiteral("Normal")},
            {QStringLiteral("code"), QStringLiteral("%1%2").arg(kZozuPrefix).arg(suffix, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("refs"), QJsonArray{QStringLiteral("r%1").arg(made % 100)}}});
        ++made;
    }
    return QJsonObject{
        {QStringLiteral("info"), QJsonObject{{QStringLiteral("PrefixCode"), QString::number(kZozuPrefix)},
                                             {QStringLiteral("UUID"), QStringLiteral("zozu-bench")}}},
        {QStringLiteral("isli"),
         QJsonObject{{QStringLiteral("ServiceCode"), QStringLiteral("0")},
                     {QStringLiteral("SuffixCodeLength"), QStringLiteral("5")},
                     {QStringLiteral("ranges"),
                      QJsonArray{QJsonArray{QStringLiteral("222223333300000"), QStringLiteral("222223333399999")}}}}},
        {QStringLiteral("links"), links},
        {QStringLiteral("resources"), resources}};
}

struct TResult {
    benchreport::TSamples cold;
    benchreport::TSamples warm;
};

// One manager whose candidate source answers the container for its prefix, as the goods library
// does among its listed files (its own query is timed by library_query_bench).
TResult Measure(const QString& container, quint64 prefix, int codes, int samples, MediaServerLibrary* library)
{
    TLocalGoodsInfo info;
    info.path = container;
    info.fileType = container.endsWith(QLatin1String(".zav")) ? 1 : 2;
    info.prefixCode = QString::number(prefix);
    info.version = 0;
    TPlayerManager::TSettings settings;
    settings.candidates = [info](const TZavCode& code) {
        // The goods library's answer: only files that hold the code.
        return code.Prefix() == info.prefixCode.toULongLong() ? QList<TLocalGoodsInfo>{info} : QList<TLocalGoodsInfo>{};
    };
    settings.library = library;
    settings.useDefaultLibrary = false;
    settings.pauseMs = 0;
    settings.finishWaitMs = 0;
    // Counted on the manager's thread, which emits both signals, and read here: a signal spy's
    // list would be appended to there while this thread reads it. Made before the manager, so
    // they outlive it.
    std::atomic<int> lists{0};
    std::atomic<int> failures{0};
    auto manager = std::make_unique<TPlayerManager>(std::move(settings));
    QObject::connect(
        manager.get(), &TPlayerManager::PlayStatusChanged, manager.get(),
        [&manager](EPlayStatus status) {
            if (status == PlayListSent)
                emit manager->SigWidgetChanged();
        },
        Qt::DirectConnection);
    QObject::connect(
        manager.get(), &TPlayerManager::SigPlayListUrl, manager.get(), [&lists] { ++lists; }, Qt::DirectConnection);
    QObject::connect(
        manager.get(), &TPlayerManager::PlayStatusChanged, manager.get(),
        [&failures](EPlayStatus status) {
            if (status != PlayListSent)
                ++failures;
        },
        Qt::DirectConnection);
    QRandomGenerator random(11);
    TResult result;
    for (int i = 0; i <= samples; ++i) {
        int suffix = 1 + int(random.bounded(quint32(codes)));
        if (suffix % 100 == 0)
            ++suffix;
        const int before = lists.load();
        const int failuresBefore = failures.load();
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(manager.get(), "SigPlayZavCode",
                                  Q_ARG(TZavCode, TZavCode(0, prefix, quint32(suffix))));
        while (lists.load() == before && timer.elapsed() < 10000) {
            if (failures.load() > failuresBefore)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        benchreport::TSamples& into = i == 0 ? result.cold : result.warm;
        if (lists.load() == before)
            into.Fail();
        else
            into.Add(ms);
        while (manager->IsPlaying())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> counts{1000, 10000, 100000};
    int samples = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--codes")) {
            counts.clear();
            for (const QString& n : args.at(i + 1).split(QLatin1Char(',')))
                counts << n.toInt();
        } else if (args.at(i) == QLatin1String("--samples")) {
            samples = args.at(i + 1).toInt();
        }
    }
    QTemporaryDir dir;
    MediaServerLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/libmediavault.so"));
    benchreport::TReport report("player_manager_bench");
    if (!library.Loaded()) {
        report.Invalid("code to play list", "libmediavault.so not found beside the build");
        return report.Finish();
    }
    for (int codes : counts) {
        const QString zav = dir.filePath(QStringLiteral("%1.zav").arg(codes));
        const QString zozu = dir.filePath(QStringLiteral("%1.zozu").arg(codes));
        if (!Generate(QStringLiteral("make_zav.py"), zav, ZavOf(codes), dir.path())
            || !Generate(QStringLiteral("make_zozu.py"), zozu, ZozuOf(codes), dir.path())) {
            report.Invalid("code to play list, " + std::to_string(codes) + " codes",
                           "the containers could not be made");
            continue;
        }
        for (const auto& [path, prefix, kind] :
             {std::make_tuple(zav, kZavPrefix, "zav"), std::make_tuple(zozu, kZozuPrefix, "zozu")}) {
            const TResult r = Measure(path, prefix, codes, samples, &library);
            using benchreport::TGoal;
            const bool goal = codes == 100000 && std::string(kind) == "zozu";
            const std::string name = std::to_string(codes) + "-code ." + kind;
            report.Value("first code to play list after start, " + name, "ms", r.cold,
                         goal ? std::vector<TGoal>{{TGoal::MaxAtMost, 20}} : std::vector<TGoal>{}, "a warm code");
            report.Value("later code to play list, " + name, "ms", r.warm,
                         goal ? std::vector<TGoal>{{TGoal::MedianAtMost, 1}} : std::vector<TGoal>{});
        }
    }
    return report.Finish();
}
