export { renderMessageText, escapeHtml, type SelfNames } from './markup';
export { isEmojiOnly } from './emoji';
export { imageUrlsIn, fileLinksIn, fileLinkLabel } from './links';
export {
  NAME_PALETTE,
  colorForName,
  initialOf,
  lastSeenText,
  PREVIEW_LENGTHS,
  previewOf,
  type PreviewPlace,
} from './people';
export {
  isConsecutive,
  needsDateSeparator,
  sameLocalDay,
  dateSeparatorLabel,
  formatMessageTime,
  clockTime,
  timestampOf,
  localMidnight,
  type TimedMessage,
} from './time';
export { Avatar } from './Avatar';
export { MessageAttachments } from './MessageAttachments';
