// Draws the default character bitmaps of the player bar's displays into data/skins/default:
// "songtext.bmp" (31 x 3 cells of 5 x 6 pixels) from the hand-drawn 5 x 5 glyphs below, and
// "digits.bmp" (12 cells of 10 x 13) from a font. Run by scripts/make-skins for each of our
// skins, with the skin's background and ink; the pictures are committed:
//   ./build/tools/makecharbitmaps data/skins/default [#000000 #00ff00]
// Small glyphs are drawn by hand because a font scaled down to 5 pixels loses its strokes
// (W and V come out as blots).

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

struct TGlyph {
    char Char;
    const char* Rows[5]; // "#" is ink; the cell's sixth row stays empty
};

const TGlyph Glyphs[] = {
    {'A', {"..#..", ".#.#.", "#...#", "#####", "#...#"}},
    {'B', {"###..", "#..#.", "###..", "#..#.", "###.."}},
    {'C', {".###.", "#....", "#....", "#....", ".###."}},
    {'D', {"###..", "#..#.", "#..#.", "#..#.", "###.."}},
    {'E', {"####.", "#....", "###..", "#....", "####."}},
    {'F', {"####.", "#....", "###..", "#....", "#...."}},
    {'G', {".###.", "#....", "#.##.", "#..#.", ".###."}},
    {'H', {"#..#.", "#..#.", "####.", "#..#.", "#..#."}},
    {'I', {"###..", ".#...", ".#...", ".#...", "###.."}},
    {'J', {"..##.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#..#.", "#.#..", "##...", "#.#..", "#..#."}},
    {'L', {"#....", "#....", "#....", "#....", "####."}},
    {'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#"}},
    {'O', {".##..", "#..#.", "#..#.", "#..#.", ".##.."}},
    {'P', {"###..", "#..#.", "###..", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#..#.", ".##.#"}},
    {'R', {"###..", "#..#.", "###..", "#.#..", "#..#."}},
    {'S', {".###.", "#....", ".##..", "...#.", "###.."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#..#.", "#..#.", "#..#.", "#..#.", ".##.."}},
    {'V', {"#...#", "#...#", ".#.#.", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {'Y', {"#...#", ".#.#.", "..#..", "..#..", "..#.."}},
    {'Z', {"####.", "...#.", ".##..", "#....", "####."}},
    {'"', {"#.#..", "#.#..", ".....", ".....", "....."}},
    {'@', {".###.", "#.###", "#.##.", "#....", ".###."}},
    {'0', {".##..", "#.##.", "##.#.", "#..#.", ".##.."}},
    {'1', {".#...", "##...", ".#...", ".#...", "###.."}},
    {'2', {"###..", "...#.", ".##..", "#....", "####."}},
    {'3', {"###..", "...#.", ".##..", "...#.", "###.."}},
    {'4', {"..##.", ".#.#.", "#..#.", "####.", "...#."}},
    {'5', {"####.", "#....", "###..", "...#.", "###.."}},
    {'6', {".##..", "#....", "###..", "#..#.", ".##.."}},
    {'7', {"####.", "...#.", "..#..", ".#...", ".#..."}},
    {'8', {".##..", "#..#.", ".##..", "#..#.", ".##.."}},
    {'9', {".##..", "#..#.", ".###.", "...#.", ".##.."}},
    {'~', {".....", ".#...", "#.#.#", "...#.", "....."}},
    {':', {".....", ".#...", ".....", ".#...", "....."}},
    {'(', {"..#..", ".#...", ".#...", ".#...", "..#.."}},
    {')', {".#...", "..#..", "..#..", "..#..", ".#..."}},
    {'-', {".....", ".....", "###..", ".....", "....."}},
    {'\'', {".#...", ".#...", ".....", ".....", "....."}},
    {'!', {".#...", ".#...", ".#...", ".....", ".#..."}},
    {'_', {".....", ".....", ".....", ".....", "####."}},
    {'+', {".....", ".#...", "###..", ".#...", "....."}},
    {'\\', {"#....", ".#...", "..#..", "...#.", "....#"}},
    {'/', {"....#", "...#.", "..#..", ".#...", "#...."}},
    {'[', {"##...", "#....", "#....", "#....", "##..."}},
    {']', {"##...", ".#...", ".#...", ".#...", "##..."}},
    {'^', {".#...", "#.#..", ".....", ".....", "....."}},
    {'&', {".#...", "#.#..", ".#.#.", "#.#..", ".#.#."}},
    {'%', {"#..#.", "...#.", "..#..", ".#...", "#..#."}},
    {'.', {".....", ".....", ".....", ".....", ".#..."}},
    {'=', {".....", "###..", ".....", "###..", "....."}},
    {'$', {".###.", "##...", ".##..", "..##.", "###.."}},
    {'*', {".....", "#.#..", ".#...", "#.#..", "....."}},
};

// Where a character sits in songtext.bmp: letters, '"' and '@' on the first row; digits and
// the signs on the second (column 11 stays empty).
QPoint CellOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return {c - 'A', 0};
    if (c == '"')
        return {26, 0};
    if (c == '@')
        return {27, 0};
    if (c >= '0' && c <= '9')
        return {c - '0', 1};
    const char* const signs = "~?:()-'!_+\\/[]^&%.=$*";
    for (int i = 0; signs[i]; ++i)
        if (signs[i] == c)
            return {10 + i, 1};
    return {-1, -1};
}

void DrawCell(QPainter& p, int col, int row, int w, int h, QChar c, int pixelSize) {
    QFont f("DejaVu Sans Mono");
    f.setPixelSize(pixelSize);
    f.setStyleStrategy(QFont::NoAntialias);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(col * w, row * h, w, h), Qt::AlignCenter, c);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? argv[1] : ".";
    const QColor background(argc > 2 ? argv[2] : "#000000"), ink(argc > 3 ? argv[3] : "#00ff00");
    if (!background.isValid() || !ink.isValid())
        return 2;

    QImage text(31 * 5, 3 * 6, QImage::Format_RGB888);
    text.fill(background);
    for (const TGlyph& g : Glyphs) {
        const QPoint cell = CellOf(g.Char);
        if (cell.x() < 0)
            return 1; // a glyph without a place: the table is wrong
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                if (g.Rows[y][x] == '#')
                    text.setPixelColor(cell.x() * 5 + x, cell.y() * 6 + y, ink);
    }
    text.save(dir + "/songtext.bmp", "BMP");

    QImage digits(12 * 10, 13, QImage::Format_RGB888);
    digits.fill(background);
    {
        QPainter p(&digits);
        p.setPen(ink);
        for (int i = 0; i < 10; ++i)
            DrawCell(p, i, 0, 10, 13, QChar('0' + i), 13);
        DrawCell(p, 10, 0, 10, 13, '-', 13);
        DrawCell(p, 11, 0, 10, 13, ':', 13);
    }
    digits.save(dir + "/digits.bmp", "BMP");
    return 0;
}
