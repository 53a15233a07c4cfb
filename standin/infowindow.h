#pragma once

// The information window of one item: a real top-level window with the
// item's icon and name at its top (drawn inside the window, since without a
// window manager no title bar shows them) and below them its kind, size,
// place, POSIX path and modification date, read from the file system when
// the window opens. It deletes itself when closed; the program keeps one per
// item (standin/standinprogram.h).

#include <string>

#include <QStringList>
#include <QWidget>

namespace standin {

class InfoWindow final : public QWidget {
public:
    // `computerName` is the place shown for a volume.
    InfoWindow(const std::string& path, const std::string& computerName);
    InfoWindow(const InfoWindow&) = delete;
    InfoWindow& operator=(const InfoWindow&) = delete;

    const std::string& Path() const { return m_path; }
    // Every text the window shows, one a line, top to bottom ("種類: フォルダ").
    QString Text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string m_path;
    QStringList m_lines;
};

} // namespace standin
