import { fileLinkLabel, fileLinksIn, imageUrlsIn } from './links';

interface AttachmentsProps {
  text: string;
  /** The service origin; a bare "/uploads/…" path is served there, not by the page's origin. */
  base?: string;
}

function resolve(link: string, base: string | undefined): string {
  return base && link.startsWith('/') ? base.replace(/\/+$/, '') + link : link;
}

/** Images and upload links found in a message's text, shown under it. */
export function MessageAttachments({ text, base }: AttachmentsProps) {
  const images = imageUrlsIn(text);
  const files = fileLinksIn(text);
  return (
    <>
      {images.length > 0 && (
        <div class="image-attachments">
          {images.map((url, i) => (
            <a key={i} href={url} target="_blank" rel="noopener">
              <img class="inline-image" src={url} alt="" loading="lazy" />
            </a>
          ))}
        </div>
      )}
      {files.length > 0 && (
        <div class="file-attachments">
          {files.map((link, i) => (
            <a key={i} class="file-link" href={resolve(link, base)} target="_blank" rel="noopener" download>
              {fileLinkLabel(link)}
            </a>
          ))}
        </div>
      )}
    </>
  );
}
