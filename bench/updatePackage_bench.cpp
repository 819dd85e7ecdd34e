// The in-app update's two heavy steps beside the everyday tools that do the same work, in one run:
// a 200 MiB package streamed over loopback HTTP and checked against its MD5 digest (against
// `curl -o` then `md5sum`), and a package of 20,000 small entries unpacked (against
// `unzip -oq`). Peak memory before and after the download shows that it stays flat.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "update/package_unzip.h"
#include "update/updater.h"

namespace {

double seconds_of(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_rss_kib()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (output)
        *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    const QString served = folder.filePath("served");
    QDir().mkpath(served);

    // The package: 200 MiB of varied bytes.
    {
        QFile package(served + "/package.zip");
        package.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (int mib = 0; mib < 200; ++mib) {
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>((i * 7919 + mib * 104729) >> 3);
            package.write(block);
        }
    }
    QByteArray digest;
    run("md5sum", {served + "/package.zip"}, &digest);
    digest = digest.left(32);

    QProcess server;
    server.setWorkingDirectory(served);
    server.start("python3", {"-m", "http.server", "--bind", "127.0.0.1", "18731"});
    server.waitForStarted();
    const QString url = "http://127.0.0.1:18731/package.zip";
    for (int tries = 0; tries < 50 && !run("curl", {"-sf", "-o", "/dev/null", "-r", "0-0", url}); ++tries)
        QThread::msleep(100);

    LinuxUpdater updater;
    const long rss_before = peak_rss_kib();
    const double ours = seconds_of([&] {
        updater.update(common::UpdateInformation("9.0.0", url, QString::fromLatin1(digest)), {});
    });
    const long rss_after = peak_rss_kib();
    const double tools = seconds_of([&] {
        run("curl", {"-sf", "-o", folder.filePath("curl.zip"), url});
        run("md5sum", {folder.filePath("curl.zip")});
    });
    std::printf("download+md5 200 MiB: ours %.2f s, curl+md5sum %.2f s, ratio %.2f; peak RSS %ld -> %ld KiB\n",
                ours, tools, ours / tools, rss_before, rss_after);
    server.kill();
    server.waitForFinished();

    // The archive: 20,000 entries of 1 KiB in 100 folders, written by Python's zipfile.
    const QString archive = folder.filePath("many.zip");
    run("python3", {"-c",
                    "import zipfile,sys\n"
                    "with zipfile.ZipFile(sys.argv[1],'w') as z:\n"
                    "    for i in range(20000):\n"
                    "        info=zipfile.ZipInfo('d%03d/f%05d.txt'%(i%100,i)); info.external_attr=0o100644<<16\n"
                    "        z.writestr(info, ('%05d'%i)*205)\n",
                    archive});
    QDir().mkpath(folder.filePath("ours"));
    QDir().mkpath(folder.filePath("unzip"));
    QFile zip(archive);
    zip.open(QIODevice::ReadOnly);
    const double unpack_ours = seconds_of([&] { package_unzip::unzip(zip.handle(), folder.filePath("ours")); });
    const double unpack_tool = seconds_of([&] { run("unzip", {"-oq", archive, "-d", folder.filePath("unzip")}); });
    std::printf("unpack 20,000 entries: ours %.2f s, unzip -oq %.2f s, ratio %.2f\n", unpack_ours, unpack_tool,
                unpack_ours / unpack_tool);
    return 0;
}
