// A still of the chat view's markup, for checking the stylesheet without a service: the
// same classes the chat view renders, filled with a few typical rows.
import { colorForName, initialOf, renderMessageText } from '../../page/chat/format';

interface Row {
  name: string;
  time: string;
  text: string;
  classes?: string;
  consecutive?: boolean;
}

const rows: Row[] = [
  { name: 'Mary Ann', time: '09:02', text: 'Morning! Did the **build** pass?' },
  { name: 'Mary Ann', time: '09:02', text: 'I pushed a fix for `frame.ts` last night', consecutive: true },
  {
    name: 'bob',
    time: '09:04',
    text: 'Yes, see https://ci.example.org/runs/42 and\n```ts\nconst ok = true;\n```',
    classes: 'pinned',
  },
  { name: 'Alexandra Smith', time: '09:05', text: '@[Mary Ann] nice ~~bug~~ fix, *thanks*', classes: 'selected' },
  { name: 'bob', time: '09:06', text: '👍👍👍' },
];

function row(r: Row): string {
  const colour = colorForName(r.name);
  const left = r.consecutive
    ? '<div class="avatar-spacer"></div>'
    : `<div class="avatar small" style="background:${colour}">${initialOf(r.name)}</div>`;
  const header = r.consecutive
    ? ''
    : `<div class="message-header"><span class="sender" style="color:${colour}">${r.name}</span>` +
      `<span class="time">${r.time}</span></div>`;
  const emoji = r.text === '👍👍👍' ? ' emoji-large' : '';
  const cls = ['message', r.consecutive ? 'consecutive' : '', r.classes ?? ''].filter(Boolean).join(' ');
  return (
    `<div class="${cls}" data-seq="1">${left}<div class="message-content">${header}` +
    `<div class="text${emoji}">${renderMessageText(r.text, { name: 'Mary Ann' })}</div></div></div>`
  );
}

export function chatViewDocument(stylesheet: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<style>${stylesheet}</style></head><body><div id="app">
<div class="chat-layout">
  <aside class="sidebar">
    <div class="sidebar-header"><span class="brand">tindrel</span><button class="sidebar-close" title="Close">✕</button></div>
    <div class="user-info"><div class="avatar" style="background:${colorForName('Mary Ann')}">M</div>
      <div class="user-details"><div class="user-name">Mary Ann</div>
      <div class="user-status"><span class="status-dot online"></span>connected</div></div></div>
    <div class="channels-header">Channels <button title="New channel">+</button></div>
    <div class="channel-list">
      <button class="channel-item active"><span class="channel-icon">#</span><span class="channel-label">general</span><span class="member-count">12</span></button>
      <button class="channel-item"><span class="channel-icon">#</span><span class="channel-label channel-unread">random</span><span class="unread-badge">3</span></button>
      <button class="channel-item"><span class="channel-icon">🔒</span><span class="channel-label">ops</span><span class="muted-icon">🔕</span></button>
    </div>
    <div class="channels-header">Direct messages <button title="New direct message">+</button></div>
    <div class="channel-list"><div class="no-dms">No direct messages yet</div></div>
    <div class="user-id-section"><span>Your ID</span><span class="user-id-value">u_7f3a9c</span></div>
    <button class="logout-btn">Log out</button>
  </aside>
  <main class="chat-main">
    <header class="chat-header"><span class="channel-mark">#</span><button class="channel-name-btn">general</button>
      <span class="channel-desc">Everything about the build</span><span class="header-spacer"></span>
      <button class="icon-btn" title="Search">🔍</button><button class="icon-btn active-toggle" title="Online">👥</button>
      <button class="icon-btn mobile-logout" title="Log out">⎋</button></header>
    <div class="chat-body">
      <div class="messages" role="log">
        <div class="date-separator"><span>Today</span></div>
        ${rows.map(row).join('\n')}
        <div class="typing-indicators"><span class="typing-dots"><span></span><span></span><span></span></span>bob is typing...</div>
      </div>
      <button class="scroll-fab" title="Jump to the newest message">↓<span class="fab-badge">3</span></button>
    </div>
    <div class="input-section">
      <div class="reply-preview-input"><span class="reply-bar-text">Replying to <strong>bob</strong><span class="reply-bar-quote">Yes, see the run</span></span><button title="Cancel reply">✕</button></div>
      <form class="input-area">
        <button type="button" class="gif-btn" title="Send GIF">GIF</button>
        <button type="button" class="emoji-input-btn" title="Emoji">😊</button>
        <textarea class="message-input" rows="1" placeholder="Reply..."></textarea>
        <button type="submit" class="send-btn" title="Send">➤</button>
        <button type="button" class="schedule-btn" title="Schedule message" disabled>⏰</button>
      </form>
    </div>
  </main>
</div></div></body></html>`;
}
