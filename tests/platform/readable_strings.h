// Readable (UTF-8) forms of the string table, converted and compared by the test.
#pragma once

namespace orv::test {

struct ReadableString {
  int id;
  const char* utf8;
};

inline const ReadableString kReadableStrings[] = {
    {103, "ORVANTH"},
    {104, "DirectSoundの初期化に失敗しました。\n以下の理由が考えられます。\n\n・サウンドデバイスが正常に接続されていない\n・サウンドデバイスのドライバに異常がある"},
    {105, "現在のマシン環境では、ハードウェア補間はご利用になれません。"},
    {106, "Direct3Dデバイスを作成できません。\n以下の理由が考えられます。\n\n・ディスプレイモードがフルカラーに対応していない\n・ご使用のグラフィックボードがDirectX9.0cに対応していない.\n・グラフィックドライバが古い、または異常がある"},
    {109, "VQ2System"},
    {111, "ORVANTHを終了しますか？"},
    {112, "再生中のムービーを終了しますか？"},
    {113, "セーブデータをロード中にエラーが発生しました。\nゲームを終了します。"},
    {122, "このコンピュータのプロセッサはMMXとSSEに対応していないため、正しく動作しない可能性があります。\nプログラムを終了しますか？"},
};

}  // namespace orv::test
