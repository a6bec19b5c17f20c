#pragma once

// How the player flashes the hot area of a printed code, as "hotarea.ini" holds it (keys at top
// level, integers). The one reader of the file and its limits: a value that is missing, not a
// number or out of range reads as its default. The file is opened for each read or write.
struct THotAreaSettings {
    static constexpr int kMaxDuration = 20; // "Always": flashing without end
    static constexpr int kMaxAlpha = 100;   // percent
    static constexpr int kMaxChannel = 255;

    int duration = 3; // flashes; 0 none
    int alpha = 50;   // outline opacity in percent
    int red = 0;
    int green = 0;
    int blue = 0;

    static THotAreaSettings Read();
    // Writes every key (the normalised form of what was read) that the file does not hold so.
    void WriteAll() const;
    // One key group each.
    static void WriteDuration(int duration);
    static void WriteAlpha(int alpha);
    static void WriteColor(int red, int green, int blue);
};
