// Image and upload links found in a message's text, shown below it.

const imagePattern = /https?:\/\/\S+\.(?:png|jpg|jpeg|gif|webp)(?:\?\S*)?/gi;
const uploadPattern = /(?:https?:\/\/\S*)?\/uploads\/\S+/gi;
const imageEnding = /\.(?:png|jpg|jpeg|gif|webp)(?:\?\S*)?$/i;

/** Image addresses in order of appearance. */
export function imageUrlsIn(text: string): string[] {
  return text.match(imagePattern) ?? [];
}

/** Upload links that are not images, in order of appearance. */
export function fileLinksIn(text: string): string[] {
  return (text.match(uploadPattern) ?? []).filter((link) => !imageEnding.test(link));
}

/** The label of an upload link: a clip and the part after its last "/". */
export function fileLinkLabel(link: string): string {
  return `📎 ${link.slice(link.lastIndexOf('/') + 1)}`;
}
