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

// Shown as they are, direction controls could draw the address "x/\u202egpj.exe" as "x/exe.jpg".
const directionControls = /[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]/g;

/** An address as it is requested: any direction control in it in its escaped form. */
export const shownAddress = (url: string) => url.replace(directionControls, encodeURIComponent);

/** The label of an upload link: a clip and the part after its last "/". */
export function fileLinkLabel(link: string): string {
  return `📎 ${shownAddress(link.slice(link.lastIndexOf('/') + 1))}`;
}
