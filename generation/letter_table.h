// generation/letter_table.h: the letters that letter fields show.
#ifndef RECGEN_GENERATION_LETTER_TABLE_H_
#define RECGEN_GENERATION_LETTER_TABLE_H_

inline constexpr char letter_table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int letter_count = 26;

#endif  // RECGEN_GENERATION_LETTER_TABLE_H_
