// The one store of the chat view. Every area reads and changes these signals through its own
// operations module; realtime handlers only update them and components only render them.
import { signal, type Signal } from '@preact/signals';
import type { Api, BotRecord, GifRecord, UserRecord } from '../wire/api';
import type { ChannelRecord as WireChannelRecord, MemberRecord, ReactionEntry } from '../wire/frame';
import type { MissingGap } from './gaps';
import { type ChatMessage, type Fields, type Id } from './message';
import { asId, entryOf, isId, isRecord, isText, parseJson } from '../wire/values';

export type { MemberRecord, ReactionEntry };

/** A channel the view holds always has its identifier. */
export interface ChannelRecord extends WireChannelRecord {
  id: Id;
}

export interface Presence {
  status: unknown;
  last_seen: unknown;
}

export type EditingMessage = ChatMessage & { editContent: string };

/** The realtime commands the chat view uses; the session's client satisfies this. */
export interface ChatClient {
  listChannels(): void;
  joinChannel(channelId: Id, sinceSeq?: number): void;
  /**
   * Returns false when the frame could not go out (no open connection). `requestId` names the
   * send so its echo or refusal can be matched to the local copy.
   */
  sendMessage(channelId: Id, content: string, replyTo?: number, requestId?: string): boolean | void;
  editMessage(channelId: Id, seq: number, content: string): boolean | void;
  reactToMessage(channelId: Id, seq: number, emoji: string, remove?: boolean): boolean | void;
  sendTyping(channelId: Id): void;
}

export interface ChatSession {
  userInfo: Fields;
  serverUrl: string;
  apiKey: string;
}

/** What the page around the view offers; tests give fakes, the view gives the browser's. */
export interface PageFacilities {
  hidden(): boolean;
  width(): number;
  setTitle(title: string): void;
  alert(text: string): void;
  confirm(text: string): boolean;
  playSound(): void;
  /** Shows one desktop notification; `onClick` runs when it is clicked. */
  notify(title: string, body: string, tag: string, onClick: () => void): void;
  copyText(text: string): Promise<void> | void;
  /** Hands a plain-text file to the platform's download. */
  saveText(fileName: string, text: string): void;
  /** Vibrates for `ms` where the platform can. */
  vibrate(ms: number): void;
}

export interface ChatEnv {
  client: ChatClient;
  /** Live: always the session's current values. */
  session(): ChatSession;
  /** The JSON requests of the session (its base address and key). */
  api(): Api;
  /** Timers end with the view; each returns its cancel. */
  setTimeout(fn: () => void, ms: number): () => void;
  setInterval(fn: () => void, ms: number): () => void;
  now(): number;
  page: PageFacilities;
  readStored(key: string): string | null;
  /** Stores a value, or removes the key when the value is null; failures are ignored. */
  writeStored(key: string, value: string | null): void;
}

/** The chat view's stored keys. */
export const KEY_MUTED = 'td_muted';
export const KEY_BLOCKED = 'td_blocked';
/** Messages each account deleted for itself only: own user id → message keys. */
export const KEY_HIDDEN = 'td_hidden';

/** The open context menu: its top-left corner inside the chat body, and its message. */
export interface ContextMenuState {
  x: number;
  y: number;
  msg: ChatMessage;
}

/** How long a re-joined channel may take to replay a message before its local copy counts as unsent. */
export const REPLAY_GRACE_MS = 5000;

function state() {
  return {
    channels: signal<ChannelRecord[]>([]),
    currentChannel: signal<ChannelRecord | null>(null),
    /** The open channel's messages. Arrivals grow the list in place (see message-list). */
    messages: signal<ChatMessage[]>([]),
    /** Bumped each time records went onto the end of `messages` in place. */
    messagesAppended: signal(0),
    channelMembers: signal<MemberRecord[]>([]),
    unreadCounts: signal<Record<string, number>>({}),
    mutedChannels: signal<Record<string, unknown>>({}),
    typingUsers: signal<Map<string, string>>(new Map()),
    presenceByUser: signal<Record<string, Presence>>({}),
    connectionStatus: signal<'connected' | 'reconnecting'>('connected'),
    sidebarOpen: signal(true),
    onlinePanelOpen: signal(false),
    replyTo: signal<ChatMessage | null>(null),
    editingMessage: signal<EditingMessage | null>(null),
    reactionPickerSeq: signal<number | null>(null),
    reactionsByMessage: signal<Record<string, ReactionEntry[]>>({}),
    dmNames: signal<Record<string, string>>({}),
    nextCursor: signal(''),
    hasMore: signal(false),
    loadingMore: signal(false),
    /** The open channel's first page has not come: whether it is empty is not known yet. */
    firstPageLoading: signal(false),
    /** The channel whose first page was refused or failed; while it is open the timeline offers to ask again. */
    historyFailed: signal<ChannelRecord | null>(null),
    scrolledUp: signal(false),
    /** Holes in the open channel left by an outage and not filled yet. */
    missingGaps: signal<MissingGap[]>([]),
    unseenCount: signal(0),
    hiddenArrivals: signal(0),
    titleBlinkTimer: signal<(() => void) | null>(null),
    threadOpen: signal(false),
    threadParent: signal<ChatMessage | null>(null),
    threadReplies: signal<ChatMessage[]>([]),
    threadLoading: signal(false),
    threadInput: signal(''),
    createChannelOpen: signal(false),
    newChannelName: signal(''),
    newChannelType: signal<'public' | 'private'>('public'),
    newChannelDescription: signal(''),
    creatingChannel: signal(false),
    dmDialogOpen: signal(false),
    dmUserId: signal(''),
    dmCreating: signal(false),
    dmError: signal(''),

    // Composer and tools. Their areas own the behaviour; the fields live here so every area
    // reads one store.
    composerText: signal(''),
    mentionOpen: signal(false),
    mentionQuery: signal(''),
    mentionStart: signal<number | null>(null),
    mentionIndex: signal(0),
    emojiPickerOpen: signal(false),
    emojiCategory: signal('smileys'),
    lastTypingSent: signal(0),
    memberList: signal<MemberRecord[]>([]),
    blockedUsers: signal<Set<string>>(new Set()),
    pinnedSeqs: signal<Set<number>>(new Set()),
    selectMode: signal(false),
    selectedSeqs: signal<Set<number>>(new Set()),
    contextMenu: signal<ContextMenuState | null>(null),
    forwardMessages: signal<ChatMessage[] | null>(null),
    /** Message keys the user deleted for themself; never shown in the timeline. */
    hiddenMessages: signal<Set<string>>(new Set()),
    /** Why the edit under way could not be saved; cleared by the next attempt. */
    editError: signal(''),
    /** A short note about an action that did not happen (shown for a few seconds). */
    actionNotice: signal(''),
    searchOpen: signal(false),

    // Attachments and GIFs.
    uploading: signal(false),
    /** Bytes sent of the file being uploaded, while one is. */
    uploadProgress: signal<{ loaded: number; total: number } | null>(null),
    dragging: signal(false),
    gifPickerOpen: signal(false),
    gifQuery: signal(''),
    gifResults: signal<GifRecord[]>([]),
    gifLoading: signal(false),
    gifSearchTimer: signal<(() => void) | null>(null),
    // Search.
    searchQuery: signal(''),
    searchResults: signal<ChatMessage[]>([]),
    searching: signal(false),
    searchTimer: signal<(() => void) | null>(null),
    // Pins and scheduled messages.
    pinnedMessages: signal<Fields[]>([]),
    pinsExpanded: signal(false),
    scheduleOpen: signal(false),
    /** A local date and time as the date-time input gives it ("2026-03-29T02:30"), or empty. */
    scheduleTime: signal(''),

    // Push subscription (the push module owns the behaviour).
    pushSupported: signal(false),
    pushPermission: signal<PushPermission>('default'),
    pushSubscribed: signal(false),
    pushBannerVisible: signal(false),

    // Channel settings ("Group Info").
    settingsOpen: signal(false),
    membersLoading: signal(false),
    selectedMemberId: signal<Id | null>(null),
    editingName: signal(false),
    nameDraft: signal(''),
    editingDescription: signal(false),
    descriptionDraft: signal(''),
    addMemberQuery: signal(''),
    addMemberResults: signal<UserRecord[]>([]),
    /** Why the last leave did not happen; shown in the panel until it closes. */
    leaveError: signal(''),

    // The user's bots ("My Bots").
    botsOpen: signal(false),
    botList: signal<BotRecord[]>([]),
    // None until the service has said how many: nobody is told they have no bots before that.
    botCount: signal<number | null>(null),
    newBotName: signal(''),
    creatingBot: signal(false),
    copiedKey: signal<string | null>(null),

    /** People whose names match the new-DM dialog's field. */
    dmSuggestions: signal<UserRecord[]>([]),
  };
}

export type PushPermission = 'default' | 'granted' | 'denied' | 'unsupported';

export type ChatState = ReturnType<typeof state>;

/** The timeline element as the scroll operations need it. */
export interface TimelineElement {
  scrollTop: number;
  readonly scrollHeight: number;
  readonly clientHeight: number;
  readonly clientWidth?: number;
  querySelector(selector: string): Element | null;
  getBoundingClientRect?(): { left: number; top: number };
}

export interface TimelineView {
  /** Brings the loaded message with this number into the middle of the view and highlights it;
   * false when no such message is loaded. */
  reveal(seq: number): boolean;
  /** Glides to the end, following it while rows are measured on the way. */
  glideToEnd(): void;
}

export interface ChatInternals {
  /** Bumped by every selection; a history answer for an older selection is dropped. */
  selectionTurn: number;
  /** Set when the view has gone: late answers change nothing outside it. */
  gone?: true;
  /** An edit just begun whose box has not yet taken the keyboard. */
  editOpened?: boolean;
  timeline: TimelineElement | null;
  /** Scroll work to do once the timeline shows the state it was asked for. */
  pendingScroll: { kind: 'bottom' } | null;
  /** The mounted timeline's own operations; it draws only the rows near its viewport. */
  timelineView: TimelineView | null;
  /**
   * Local copies, sent or not, kept for their channel while another one is shown; an echo that
   * comes meanwhile takes its copy's place there.
   */
  copiesByChannel: Map<string, ChatMessage[]>;
  cancelChannelFallback: (() => void) | null;
  cancelReplayCheck: (() => void) | null;
  /** Called after a selection's history has settled (pins, member list). */
  afterSelect: Array<(channel: ChannelRecord) => void>;
  /** Cancels the pending touch long press. */
  cancelLongPress: (() => void) | null;
  cancelNotice: (() => void) | null;
  /** Per typer, the cancel of the timer that removes their typing entry. */
  typingExpiry: Map<string, () => void>;
  /** The channel of the message whose quick-reaction row is open. */
  pickerChannel: Id | undefined;
  /** Set by a re-join: the record it resumed after, until the first message comes back. */
  gapCheck: { channel: Id; after: number; turn: number } | null;
  /** What each send without a local copy was (its request id to "the GIF"), until its echo or refusal. */
  namedSends: Map<unknown, string>;
}

export type ChatStore = ChatState & { env: ChatEnv; internal: ChatInternals };

export function createChatStore(env: ChatEnv): ChatStore {
  const store: ChatStore = {
    ...state(),
    env,
    internal: {
      selectionTurn: 0,
      timeline: null,
      pendingScroll: null,
      timelineView: null,
      copiesByChannel: new Map(),
      cancelChannelFallback: null,
      cancelReplayCheck: null,
      afterSelect: [],
      cancelLongPress: null,
      cancelNotice: null,
      typingExpiry: new Map(),
      pickerChannel: undefined,
      gapCheck: null,
      namedSends: new Map(),
    },
  };
  store.mutedChannels.value = readMuted(env.readStored(KEY_MUTED));
  store.blockedUsers.value = readBlocked(env.readStored(KEY_BLOCKED));
  store.hiddenMessages.value = readHidden(env.readStored(KEY_HIDDEN), ownIdOf(env.session().userInfo));
  return store;
}

/** A stored value that is not a JSON array of ids counts as no one blocked. */
export function readBlocked(raw: string | null): Set<string> {
  const parsed = parseJson(raw);
  return new Set(Array.isArray(parsed) && parsed.every(isId) ? parsed.map(String) : []);
}

/** The hidden message keys of one account; anything unreadable counts as none. */
export function readHidden(raw: string | null, account: Id | undefined): Set<string> {
  const parsed = parseJson(raw);
  const list = account !== undefined && isRecord(parsed) ? parsed[String(account)] : undefined;
  return new Set(Array.isArray(list) ? list.filter(isText) : []);
}

function readMuted(raw: string | null): Record<string, unknown> {
  const parsed = parseJson(raw);
  return isRecord(parsed) ? parsed : {};
}

export type { Signal };

function ownIdOf(u: Fields): Id | undefined {
  return asId(u.id ?? u.user_id);
}

/** The own user id: `id`, else `user_id`. */
export function ownId(store: ChatStore): Id | undefined {
  return ownIdOf(store.env.session().userInfo);
}

export function sameId(a: unknown, b: unknown): boolean {
  return a !== undefined && a !== null && a === b;
}

/** The listed channel with this id. */
/** Puts text on the clipboard; a clipboard that refuses it changes nothing the user relies on. */
export async function copyQuietly(store: ChatStore, text: string): Promise<void> {
  try {
    await store.env.page.copyText(text);
  } catch {
    // Ignored.
  }
}

export function channelById(store: ChatStore, id: unknown): ChannelRecord | undefined {
  return store.channels.value.find((c) => c.id === id);
}

export function isCurrent(store: ChatStore, channel: Id | undefined): boolean {
  const cur = store.currentChannel.value;
  return cur != null && channel !== undefined && cur.id === channel;
}

/** A channel is muted by any truthy entry: entries come from stored JSON, which holds no NaN. */
export function isMuted(store: ChatStore, channel: Id | undefined): boolean {
  return channel !== undefined && !!entryOf(store.mutedChannels.value, channel);
}
