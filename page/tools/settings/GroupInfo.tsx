// The channel settings panel ("Group Info"), sliding in from the right over a dimmed window.
import type { JSX } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { colorForName, initialOf } from '../../chat/format';
import type { ChatStore, MemberRecord } from '../../chat/store';
import type { UserRecord } from '../../wire/api';
import { closeSettings } from './members';
import {
  addMember,
  leaveCurrentChannel,
  memberActions,
  memberRole,
  removeMember,
  renameChannel,
  saveDescription,
  searchAddMember,
  startDescription,
  startRename,
  toggleMember,
} from './settings';
import { forInputMethod, namedButton } from '../../chat/format/controls';
import { asId, asText, filledOr } from '../../wire/values';
import { usePanelFocus } from '../lazy';

const text = (e: JSX.TargetedEvent<HTMLInputElement | HTMLTextAreaElement>) => e.currentTarget.value;

function Circle({ name, size }: { name: string; size: 'large' | 'small' }) {
  return (
    <span
      class={size === 'large' ? 'settings-avatar' : 'settings-member-avatar'}
      style={{ background: colorForName(name) }}
      aria-hidden="true"
    >
      {initialOf(name)}
    </span>
  );
}

function useFocus<T extends HTMLInputElement | HTMLTextAreaElement>(select = false) {
  const ref = useRef<T>(null);
  useEffect(() => {
    ref.current?.focus();
    if (select) ref.current?.select();
  }, [select]);
  return ref;
}

function EditorActions({ onCancel, onSave }: { onCancel: () => void; onSave: () => void }) {
  return (
    <div class="settings-editor-actions">
      <button class="settings-cancel" onClick={onCancel}>
        Cancel
      </button>
      <button class="settings-save" onClick={onSave}>
        Save
      </button>
    </div>
  );
}

function NameEditor({ store }: { store: ChatStore }) {
  const ref = useFocus<HTMLInputElement>(true);
  const cancel = () => (store.editingName.value = false);
  return (
    <div class="settings-editor">
      <input
        ref={ref}
        class="settings-name-input"
        aria-label="Group name"
        value={store.nameDraft.value}
        onInput={(e) => (store.nameDraft.value = text(e))}
        onKeyDown={(e) => {
          // Keys that confirm or drop an input method's candidate are the input method's.
          if (forInputMethod(e)) return;
          if (e.key === 'Enter') {
            e.preventDefault();
            void renameChannel(store);
          } else if (e.key === 'Escape') {
            e.stopPropagation();
            cancel();
          }
        }}
      />
      <EditorActions onCancel={cancel} onSave={() => void renameChannel(store)} />
    </div>
  );
}

function DescriptionEditor({ store }: { store: ChatStore }) {
  const ref = useFocus<HTMLTextAreaElement>();
  const cancel = () => (store.editingDescription.value = false);
  return (
    <div class="settings-editor">
      <textarea
        ref={ref}
        class="settings-desc-input"
        aria-label="Description"
        rows={3}
        placeholder="Add a description..."
        value={store.descriptionDraft.value}
        onInput={(e) => (store.descriptionDraft.value = text(e))}
        onKeyDown={(e) => {
          if (e.key === 'Escape' && !forInputMethod(e)) {
            e.stopPropagation();
            cancel();
          }
        }}
      />
      <EditorActions onCancel={cancel} onSave={() => void saveDescription(store)} />
    </div>
  );
}

function RoleBadge({ member }: { member: MemberRecord }) {
  const role = memberRole(member);
  if (role === 'member') return null;
  return <span class={`settings-member-role ${role}`}>{role}</span>;
}

function MemberRow({ store, member }: { store: ChatStore; member: MemberRecord }) {
  const name = filledOr(member.name, 'Unknown');
  const selected = member.id !== undefined && store.selectedMemberId.value === member.id;
  const actions = selected ? memberActions(member, store.env.session().userInfo) : [];
  return (
    <li class={selected ? 'settings-member-item selected' : 'settings-member-item'}>
      <button
        class="settings-member"
        aria-expanded={selected}
        onClick={() => toggleMember(store, member.id)}
      >
        <Circle name={name} size="small" />
        <span class="settings-member-name">{name}</span>
        <RoleBadge member={member} />
        {member.status === 'online' && <span class="presence-dot online" title="Online" />}
      </button>
      {actions.includes('remove') && (
        <button
          class="settings-member-action danger"
          onClick={(e) => {
            e.stopPropagation();
            void removeMember(store, member);
          }}
        >
          Remove from channel
        </button>
      )}
    </li>
  );
}

function AddResult({ store, user }: { store: ChatStore; user: UserRecord }) {
  const name = filledOr(user.name, 'Unknown');
  return (
    <button class="settings-add-result" onClick={() => void addMember(store, user)}>
      <Circle name={name} size="small" />
      <span class="settings-member-name">{name}</span>
      <span class="settings-add-label">Add</span>
    </button>
  );
}

export function GroupInfo({ store }: { store: ChatStore }) {
  const channel = store.currentChannel.value;
  const ref = usePanelFocus<HTMLElement>();
  if (!store.settingsOpen.value || !channel) return null;
  const name = String(channel.name ?? '');
  const description = asText(channel.description);
  const isPrivate = channel.type === 'private';
  const members = store.memberList.value;
  const results = store.addMemberResults.value;
  return (
    <>
      <div class="settings-overlay" onClick={() => closeSettings(store)} />
      <aside ref={ref} class="settings-panel open" role="dialog" aria-modal="true" aria-labelledby="settings-title">
        <header class="settings-header">
          <button
            {...namedButton('Back')}
            class="settings-back"
            onClick={() => closeSettings(store)}
          >
            ←
          </button>
          <h3 id="settings-title">Group Info</h3>
        </header>

        <section class="settings-profile">
          <Circle name={name} size="large" />
          {store.editingName.value ? (
            <NameEditor store={store} />
          ) : (
            <button class="settings-name" title="Rename" onClick={() => startRename(store)}>
              {name}
              <span class="settings-edit-mark" aria-hidden="true">
                ✏️
              </span>
            </button>
          )}
          {store.editingDescription.value ? (
            <DescriptionEditor store={store} />
          ) : (
            <button
              class={description ? 'settings-description' : 'settings-description empty'}
              title="Edit description"
              onClick={() => startDescription(store)}
            >
              {description || 'Add a description...'}
              <span class="settings-edit-mark" aria-hidden="true">
                ✏️
              </span>
            </button>
          )}
        </section>

        <div class="settings-divider" />

        <section class="settings-type-row">
          <span class="settings-type-icon" aria-hidden="true">
            {isPrivate ? '🔒' : '🌐'}
          </span>
          <span class="settings-type-label">Group Type</span>
          <span class="settings-type-value">{isPrivate ? 'Private' : 'Public'}</span>
        </section>

        <div class="settings-divider" />

        <section class="settings-members">
          <h4 class="settings-members-header">
            Members <span class="settings-members-count">{members.length}</span>
          </h4>
          <div class="settings-add-row">
            <span class="settings-add-icon" aria-hidden="true">
              ➕
            </span>
            <input
              class="settings-add-input"
              aria-label="Add member"
              placeholder="Add member..."
              value={store.addMemberQuery.value}
              onInput={(e) => void searchAddMember(store, text(e))}
            />
          </div>
          {results.length > 0 && (
            <div class="settings-add-results">
              {results.map((u, i) => (
                <AddResult key={`${asId(u.id) ?? ''}-${i}`} store={store} user={u} />
              ))}
            </div>
          )}
          {store.membersLoading.value ? (
            <div class="settings-loading">Loading members...</div>
          ) : (
            <ul class="settings-member-list">
              {members.map((m, i) => (
                <MemberRow key={`${asId(m.id) ?? ''}-${i}`} store={store} member={m} />
              ))}
            </ul>
          )}
        </section>

        <div class="settings-divider" />

        <section class="settings-leave-section">
          {store.leaveError.value && (
            <div class="settings-leave-error" role="alert">
              {store.leaveError.value}
            </div>
          )}
          <button class="settings-leave" onClick={() => void leaveCurrentChannel(store)}>
            <span aria-hidden="true">🚪</span> Leave Group
          </button>
        </section>
      </aside>
    </>
  );
}
