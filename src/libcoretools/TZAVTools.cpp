/*
 * Answers questions about the machine, the screen and the clock, and hands folder removal to
 * TZAVTreeRemover. The functions share no state and can be called in any order. Where an address
 * or a screen cannot be found, the result is empty text and not an error.
 */
#include "libcoretools/TZAVTools.h"

#include "libcoretools/TZAVTreeRemover.h"
#include "platform/NetworkAdapters.h"
#include "platform/SystemInfo.h"
#include "platform/qt/Screen.h"

#include <QDateTime>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QUuid>

QString TZAVTools::CalcMd5(QString)
{
    return QString();
}

QString TZAVTools::CreateUUID()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

QString TZAVTools::CurrentDateTime(QString format)
{
    return QDateTime::currentDateTime().toString(format);
}

QString TZAVTools::GetLocalIP()
{
    return QString::fromStdString(platform::FirstPciEthernetIpv4(platform::NetworkAdapters()));
}

QString TZAVTools::GetLocalMack()
{
    const QNetworkInterface::InterfaceFlags wanted = QNetworkInterface::IsUp | QNetworkInterface::IsRunning;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        // Both wanted bits must be set, hence the comparison with the mask: a plain non-zero test
        // would also accept an interface that is up but not running.
        if ((flags & wanted) == wanted && !(flags & QNetworkInterface::IsLoopBack))
            return interface.hardwareAddress();
    }
    return QString();
}

QString TZAVTools::GetOSName()
{
    return QString::fromStdString(platform::OsName());
}

QString TZAVTools::GetResolution()
{
    const QSize size = platform::PrimaryScreenSize();
    // An invalid size has a negative side, as a default QSize does.
    if (!size.isValid())
        return QString();
    return QStringLiteral("%1*%2").arg(size.width()).arg(size.height());
}

QString TZAVTools::GetSysBits()
{
    // Qt names the common 64-bit architectures with "64": x86_64, arm64, ia64, power64, riscv64.
    const bool wide = QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
    return wide ? QStringLiteral(" 64 bit") : QStringLiteral(" 32 bit");
}

bool TZAVTools::RemoveDir(QString path)
{
    // With the default options hidden entries stay, so a folder that holds one also stays and the
    // result is false.
    return TZAVTreeRemover::Remove(path, TZAVTreeRemover::TOptions());
}

void TZAVTools::SwitchSize(quint64 size, QString& kilobytes, QString& megabytes, QString& gigabytes)
{
    // Dividing as double keeps the fraction: 1536 bytes give "1.50", "0.00" and "0.00".
    const double bytes = static_cast<double>(size);
    kilobytes = QString::number(bytes / 1024.0, 'f', 2);
    megabytes = QString::number(bytes / (1024.0 * 1024.0), 'f', 2);
    gigabytes = QString::number(bytes / (1024.0 * 1024.0 * 1024.0), 'f', 2);
}

TZAVTools& TZAVTools::operator=(const TZAVTools&)
{
    return *this;
}
