const emojiOnlyPattern = /^(?:\p{Emoji_Presentation}|\p{Emoji}\uFE0F){1,3}$/u;

/** True when the trimmed text is one to three emoji and nothing else (joined sequences are not). */
export function isEmojiOnly(text: string): boolean {
  return emojiOnlyPattern.test(text.trim());
}
